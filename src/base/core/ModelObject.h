/*
 * A pure interface: every member but subtitle() must be implemented, and subtitle() answers an
 * empty string unless overridden. Nodes form a tree in which a parent holds its children by shared
 * pointer, while a child refers to its parent by a plain pointer that keeps nothing alive.
 */
#pragma once
// A node of a file tree as the views show it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/core/DateTime.h"

class ModelObject {
public:
    virtual ~ModelObject() = default;

    virtual uint64_t totalBytes() const = 0;
    virtual std::string filename() const = 0;
    virtual const std::string& path() const = 0;
    virtual std::optional<DateTime> lastModifiedDate() const = 0;
    virtual std::string URL() const = 0;
    virtual bool isDirectory() const = 0;
    virtual const std::vector<std::shared_ptr<ModelObject>>& childrens() const = 0;
    // The shown implementation also points the child's parent at itself. Other implementations
    // decide that for themselves.
    virtual void addChild(std::shared_ptr<ModelObject> child) = 0;
    virtual void setParent(ModelObject* parent) = 0;
    virtual void removeAllChildrens() = 0;
    virtual ModelObject* parent() const = 0;
    virtual void setIdentifier(std::string identifier) = 0;
    virtual const std::string& identifier() const = 0;
    virtual const std::string& fullpath() const = 0;
    virtual int compare(const ModelObject& other) const = 0;
    virtual bool isShared() const = 0;
    virtual std::string accessUsers() const = 0;
    virtual std::string subtitle() const { return std::string(); }
};
