#pragma once
// Files and directories as resources reached through transports: a
// process-wide registry turns a path into a resource by asking the
// registered transports in turn, with the local-disk transport as the last
// resort; a handle owns one resource and copies, removes and lists it.
// Every operation answers an awFileStatus (codes below) and never throws.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/components/filelib/awfilepath.h"

enum awFileStatusCode : int {
    kAwNotImplemented = 1,
    kAwFileExists = 2,
    kAwEndOfFile = 3,
    kAwIOProblem = 4,
    kAwNoWritePermission = 5,
    kAwNoReadPermission = 6,
    kAwNoOverwrite = 7,
    kAwNotOpen = 8,
    kAwIsOpen = 9,
    kAwNotDirectory = 10,
    kAwNotFile = 11,
    kAwPathTooLong = 12,
    kAwDirectoryNotEmpty = 13,
    kAwSyscall = 14,
    kAwInvalidUrl = 15,
    kAwPermissionDenied = 16,
    kAwAuthenticationFailed = 17,
    kAwDoesNotExist = 18,
    kAwParentOfRoot = 19,
};

// The status of a code with its message text.
awFileStatus awStatusOf(int code);

struct awFileInfo {
    bool exists = false, readable = false, writable = false, is_directory = false, is_file = false, other = false;
    int64_t size = 0;
    int64_t creation_time = 0, modification_time = 0;
    std::string owner, group;
};

// Mode flags of Open.
enum awFileMode : int { kAwText = 1, kAwRead = 4, kAwWrite = 8, kAwAppendUpdate = 0x10 };

class awFileResource {
public:
    virtual ~awFileResource() = default;
    virtual awFileStatus Read(void* buffer, size_t count, size_t& got) = 0;
    virtual awFileStatus Write(const void* bytes, size_t count, size_t& written) = 0;
    virtual awFileStatus Open(int mode) = 0;
    virtual awFileStatus OpenTemporary(int mode);
    virtual awFileStatus Close() = 0;
    virtual awFileStatus MakeDirectory() = 0;
    virtual awFileStatus MakeTemporaryDirectory();
    virtual awFileStatus MakeDirectories();
    virtual awFileStatus List(std::vector<std::string>& names, bool full_paths) = 0;
    virtual awFileStatus CopyTo(awFileResource& destination);
    virtual awFileStatus MoveTo(awFileResource& destination);
    virtual awFileStatus Remove() = 0;
    virtual bool IsDirectory() = 0;
    virtual bool IsOpen() const = 0;
    virtual std::string GetPath() const = 0;
    virtual std::string GetDirectory() const = 0;
    virtual std::string GetName() const = 0;
    virtual char GetSeparator() const = 0;
    virtual std::string GetTransportName() const = 0;
    virtual awFileStatus GetInfo(awFileInfo& info) = 0;
    virtual awFileStatus GetOwnerAndGroup(awFileInfo& info);
};

class awFileTransport {
public:
    virtual ~awFileTransport() = default;
    // A new resource for the path, or null when the path is not for this
    // transport.
    virtual std::unique_ptr<awFileResource> Create(const std::string& path) = 0;
};

class awFileHandle {
public:
    explicit awFileHandle(std::unique_ptr<awFileResource> resource) : resource_(std::move(resource)) {}
    awFileResource& Resource() { return *resource_; }
    awFileStatus Read(void* buffer, size_t count, size_t& got) { return resource_->Read(buffer, count, got); }
    awFileStatus Write(const void* bytes, size_t count, size_t& written) {
        return resource_->Write(bytes, count, written);
    }
    awFileStatus CopyTo(awFileHandle& destination);
    // Flags 0x40: remove a directory as it is, not as a tree.
    awFileStatus Remove(int flags = 0);
    awFileStatus List(std::vector<std::string>& names, bool full_paths);

private:
    std::unique_ptr<awFileResource> resource_;
};

class awFileSystem {
public:
    static awFileSystem& Get();
    std::unique_ptr<awFileHandle> CreateHandle(const std::string& path);
    std::unique_ptr<awFileResource> CreateResource(const std::string& path);
    void RegisterTransport(std::unique_ptr<awFileTransport> transport);

private:
    awFileSystem();
    std::vector<std::unique_ptr<awFileTransport>> transports_;
    std::unique_ptr<awFileTransport> local_;
};

// Local files and directories; paths use the platform's '/' and may be
// given as "file://" URLs.
class awLocalFileTransport : public awFileTransport {
public:
    std::unique_ptr<awFileResource> Create(const std::string& path) override;
};

// The start-up object of the file resources: initialising makes sure the
// registry exists (success); finishing leaves it to the end of the process.
class awFileResourceInitializer {
public:
    virtual ~awFileResourceInitializer() = default;
    virtual awFileStatus Initialize();
    virtual void Finish() {}
};

// The process's start-up object, made once.
awFileResourceInitializer& awFileResourceStartUp();
