#include "syntax/CodeConfigItem.h"

#include <cstdio>

std::string CodeConfigItem::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<CodeConfigItem:" + std::string(address) + ">class:" + cls_ + ",stx:" + stxFilePath_
           + ",extension:" + extension_ + ",type:" + std::to_string(configType_);
}
