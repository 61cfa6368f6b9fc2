#pragma once

namespace velmora::admin {

// The exit statuses of velmora-admin's commands.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // failed, refused, or something wrong was found
constexpr int kExitUsage = 2;   // the arguments do not fit the command
// check and repair: nothing wrong was found, but a part of the check could not run (a server
// without amcheck, or a login without the right to run it).
constexpr int kExitNotChecked = 3;

}  // namespace velmora::admin
