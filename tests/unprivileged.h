#pragma once

// Test bodies that need file permissions to apply, which they do not to the
// superuser: CI runs the tests as root.

#include <filesystem>
#include <functional>

namespace fwtest {

// The user and group the bodies run as when the tests run as root: nobody
// and nogroup.
constexpr unsigned kUnprivilegedId = 65534;

// Runs body(folder) as a user that file permissions stop, folder a fresh
// empty one of that user's, removed afterwards. A user other than the
// superuser runs it in this process. The superuser runs it in a forked
// child that drops to the user nobody: the body must then make every file
// it uses under folder (a folder made by root, such as a fixture's, may not
// be reachable), which is also the child's temporary folder (TMPDIR); its
// failures are printed to standard error and fail the calling test.
void runUnprivileged(const std::function<void(const std::filesystem::path& folder)>& body);

}  // namespace fwtest
