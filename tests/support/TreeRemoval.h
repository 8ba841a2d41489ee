// The one way tests remove what they made: a tree is removed only when it
// lies inside the test's own temporary directory, never by a shell command
// built from a path.
#pragma once

#include <string>

// Removes path and all below it (a symlink at path is removed, never
// followed), after opening up read-only directories in it. Refuses, and
// says why, when root is not an absolute directory other than "/" or path
// does not lie inside it once its directories are resolved. Empty when the
// tree is gone.
std::string RemoveTreeWithin(const std::string& root, const std::string& path);
