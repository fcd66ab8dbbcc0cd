#pragma once

// A processor on the database test host, in a folder of its own, not yet started.

#include "DatabaseHost.h"

#include "fwk/cClock.h"
#include "fwk/cPropertyList.h"
#include "fwktest/TempDir.h"

#include <gtest/gtest.h>

namespace kmbtest {

class DatabaseFixture : public ::testing::Test {
protected:
    DatabaseFixture() {
        fwk::fwkProperties().SetStringForKey("sysk.root", m_dir.Path());
        fwk::cClock::Set(1'000'000);
        processor = new kmb::cKmbProcessor(&host);
        file = processor->GetFileName();
    }
    ~DatabaseFixture() override {
        processor->Stop(false);
        processor->Release();
        fwk::cClock::Release();
    }

    // "SELECT COUNT(*) " followed by `rest`, on the database file.
    std::string Count(const std::string& rest) {
        return QueryText(file, "SELECT COUNT(*) " + rest);
    }
    // An object read through the tree, with one reference for the caller.
    template <typename T> T* Get(const std::string& path) {
        std::string error;
        T* object = processor->GetKmbObject<T>(path, error);
        EXPECT_NE(nullptr, object) << path << ": " << error;
        return object;
    }

    fwktest::TempDir m_dir;
    DatabaseHost host;
    kmb::cKmbProcessor* processor = nullptr;
    std::string file;
};

} // namespace kmbtest
