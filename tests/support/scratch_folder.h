#pragma once
// A folder of a test's own under the temporary folder, and its removal with
// everything in it.
#include <string>

namespace Test_Support {

// Makes a new, empty folder named prefix-XXXXXX (the X's unique) and returns its
// path without a trailing "/"; empty when none could be made.
std::string Make_Scratch_Folder(const std::string& prefix);

// Removes the folder and all in it; permissions a test took away are given back first.
void Remove_Scratch_Folder(const std::string& folder);

}  // namespace Test_Support
