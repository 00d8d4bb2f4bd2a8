#pragma once
// A file-system path in a normalised text form (one separator kind, no
// doubled or trailing separators, ".." resolved), split on demand into
// drive, directory, file name, base name and extension; and the status
// value of the file library's resource operations.
#include <cstdint>
#include <memory>
#include <string>

#include "fbxsdk/components/aw/awstring.h"

// The parts of a normalised path, split once when first asked for.
struct awFilePathParts {
    awFilePathParts(const std::u16string& path, int separator);
    std::u16string path;  // the text split
    std::u16string drive, directory, file_name, base_name, extension;
};

class awFilePath {
public:
    awFilePath() = default;
    explicit awFilePath(const std::string& text, int separator = '\\');
    awFilePath& operator=(const std::string& text);
    void SetPath(const std::string& text);
    const awString& GetText() const { return path_; }
    std::string GetPath() const { return path_.ToUTF8(); }
    std::string GetDrive() const { return Narrow(GetParts().drive); }
    std::string GetDirectory() const { return Narrow(GetParts().directory); }
    std::string GetFileName() const { return Narrow(GetParts().file_name); }
    std::string GetBaseName() const { return Narrow(GetParts().base_name); }
    std::string GetExtension() const { return Narrow(GetParts().extension); }
    bool IsAbsolute() const;
    static const char* GetNativeSeparator() { return "\\"; }

private:
    const awFilePathParts& GetParts() const;
    static std::string Narrow(const std::u16string& text) { return awString(text).ToUTF8(); }
    // The normal form: one separator kind, then these three in turn.
    void Normalise(std::u16string text);
    void CollapseSeparators(std::u16string& t) const;
    void TrimTrailingSeparators(std::u16string& t) const;
    void ResolveParentReferences(std::u16string& t) const;

    int separator_ = '\\';
    awString path_;
    mutable std::unique_ptr<awFilePathParts> parts_;
};

class awFileStatus;
// The status of the file library's resource operations goes by both names.
using awStatus = awFileStatus;

class awFileStatus {
public:
    awFileStatus() = default;
    // The message formatted from a narrow (UTF-8) or a wide format; an
    // empty or null format leaves no message.
    awFileStatus(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    awFileStatus(int code, const wchar_t* format, ...);
    awFileStatus(const awFileStatus& other)
        : code_(other.code_), message_(other.message_ ? std::make_unique<awString>(*other.message_) : nullptr) {}
    awFileStatus& operator=(const awFileStatus& other) {
        awFileStatus copy(other);
        std::swap(code_, copy.code_);
        std::swap(message_, copy.message_);
        return *this;
    }
    int GetCode() const { return code_; }
    std::string GetMessage() const { return message_ ? message_->ToUTF8() : std::string(); }

private:
    int code_ = 0;
    std::unique_ptr<awString> message_;  // none when empty
};
