/*
 * Makes a uniquely named directory under /tmp and removes the whole tree on destruction, ignoring
 * errors so that nothing is thrown there.
 */
#include "fwktest/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fwktest {

TempDir::TempDir() {
    char pattern[] = "/tmp/boxtest.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace fwktest
