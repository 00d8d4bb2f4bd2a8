#pragma once
// A file-system path in a normalised text form (one separator kind, no
// doubled or trailing separators, ".." resolved), split on demand into
// drive, directory, file name, base name and extension; and the status
// value of the file library's resource operations.
#include <cstdint>
#include <memory>
#include <string>

class awFilePath {
public:
    awFilePath() = default;
    explicit awFilePath(const std::string& text, int separator = '\\');
    awFilePath& operator=(const std::string& text);
    void SetPath(const std::string& text);
    const std::string& GetPath() const { return path_; }
    std::string GetDrive() const { return Parts().drive; }
    std::string GetDirectory() const { return Parts().directory; }
    std::string GetFileName() const { return Parts().file_name; }
    std::string GetBaseName() const { return Parts().base_name; }
    std::string GetExtension() const { return Parts().extension; }
    bool IsAbsolute() const;
    static const char* GetNativeSeparator() { return "\\"; }

private:
    struct PathParts {
        std::string drive, directory, file_name, base_name, extension;
    };
    const PathParts& Parts() const;
    void Normalise(std::string text);

    int separator_ = '\\';
    std::string path_;
    mutable std::unique_ptr<PathParts> parts_;
};

class awFileStatus {
public:
    awFileStatus() = default;
    awFileStatus(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    awFileStatus(const awFileStatus& other) : code_(other.code_), message_(other.message_) {}
    awFileStatus& operator=(const awFileStatus& other) {
        awFileStatus copy(other);
        std::swap(code_, copy.code_);
        std::swap(message_, copy.message_);
        return *this;
    }
    int GetCode() const { return code_; }
    const std::string& GetMessage() const { return message_; }

private:
    int code_ = 0;
    std::string message_;
};
