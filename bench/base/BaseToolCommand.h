#pragma once
// The subcommands of basetool, one source file each. A subcommand gets the
// words after its name and answers the exit status: 0 success, 1 the
// operation failed, 2 bad usage.

#include <string>
#include <vector>

using BaseToolArguments = std::vector<std::string>;

int runCopy(const BaseToolArguments& arguments);
int runList(const BaseToolArguments& arguments);
int runListing(const BaseToolArguments& arguments);
int runSize(const BaseToolArguments& arguments);
int runXml(const BaseToolArguments& arguments);
int runXPath(const BaseToolArguments& arguments);
int runWalk(const BaseToolArguments& arguments);
int runWatch(const BaseToolArguments& arguments);
