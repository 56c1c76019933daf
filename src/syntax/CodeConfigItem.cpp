/*
 * Builds and prints factory rows. A row made from a syntax file takes its extension from that
 * file's name.
 */
#include "syntax/CodeConfigItem.h"

#include <cstdio>

std::string CodeConfigItem::description() const
{
    char address[32];
    // %p prints the object's address, so two equal rows still print apart.
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<CodeConfigItem:" + std::string(address) + ">class:" + cls_ + ",stx:" + stxFilePath_
           + ",extension:" + extension_ + ",type:" + std::to_string(configType_);
}

CodeConfigItem CodeConfigItem::instanceWithStxFile(std::string cls, std::string stxFilePath, int64_t configType)
{
    // Only the last dot counts. A name with no dot is its own extension: "Makefile" stays
    // "Makefile".
    const size_t dot = stxFilePath.rfind('.');
    std::string extension = dot == std::string::npos ? stxFilePath : stxFilePath.substr(0, dot);
    return CodeConfigItem(std::move(cls), std::move(extension), std::move(stxFilePath), configType);
}
