#pragma once
// A name that a walk over files could leave out. No walk consults it yet;
// how it would match (exact name, folders only, case) is the walk's to say.

#include <string>

class FileIngoreProperty {
public:
    FileIngoreProperty(std::string name, bool isDirectory, bool isCaseIgnore)
        : name_(std::move(name)), isDirectory_(isDirectory), isCaseIgnore_(isCaseIgnore) {}

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    bool isDirectory() const { return isDirectory_; }
    void setIsDirectory(bool value) { isDirectory_ = value; }
    bool isCaseIgnore() const { return isCaseIgnore_; }
    void setIsCaseIgnore(bool value) { isCaseIgnore_ = value; }

private:
    std::string name_;
    bool isDirectory_;
    bool isCaseIgnore_;
};
