#pragma once
// The template files of containers in FBX files: a container's record
// carries, as "Content" fields, its own template file and then the file of
// each template that one extends. Writers embed them on request; readers
// write them into the file's media folder and point the container at its
// own.
#include <functional>
#include <string>
#include <vector>

namespace fbxsdk {

class FbxContainer;

// The files a container's record embeds, in order: the file of its
// "templatePath", then that of each template it extends, taken from the
// same folder as "<last part of the name>.template".
std::vector<std::string> FbxContainerTemplateFiles(const FbxContainer& container);

// Writes the container's embedded files into the media folder: the first
// as its template (FBX 7: named after "templatePath"; FBX 6: under
// "templates", a folder per "."-part of "templateName"), which
// "templatePath" then names; then, for each template it extends, the next
// content. `next_content` reads the next "Content" field (false when there
// is none). Names from the file stay inside the folder. False when a file
// could not be written. When given, `offer(target, bytes)` is asked before
// each file is written: false leaves that file unwritten (and the
// container's names as read; without its own template the templates it
// extends are not known). Without a media folder only the container's own
// template file is offered (under its name alone), and nothing is written.
bool FbxReadContainerContent(
    FbxContainer& container, const std::string& media_folder, bool fbx6,
    const std::function<bool(std::vector<uint8_t>&)>& next_content,
    const std::function<bool(const std::string&, const std::vector<uint8_t>&)>& offer = nullptr);

}  // namespace fbxsdk
