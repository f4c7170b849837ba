// A fresh folder under the temp folder for one test, deleted with everything in it at the end.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

class CTempFolder {
public:
    CTempFolder();
    ~CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    const std::wstring& Path() const { return path_; }
    std::wstring File(const std::wstring& name) const { return path_ + L"\\" + name; }
    // Writes bytes to a file of the folder, replacing it.
    void Write(const std::wstring& name, const std::string& bytes) const;
    // Reads a whole file; empty when it cannot be read.
    static std::string Read(const std::wstring& path);

private:
    std::wstring path_;
};

// Size of a file by path; -1 when it does not exist.
int64_t FileSizeOf(const std::wstring& path);
