// Shared set-up of the host library's tests: a host component with one
// slot and the fixture plug-in the test drives.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>

#include "FixtureAccess.h"
#include "SLV_VSTHost.h"

class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<TVstHost>(nullptr);
        plugIn = static_cast<TCustomVstPlugIn*>(host->VstPlugIns()->Add());
    }
    void TearDown() override
    {
        host.reset();
        fx.reset();
    }

    // Opens fixture `name` for inspection (resetting its record).
    void Use(const std::string& name, const std::string& suffix = std::string())
    {
        fx = std::make_unique<fixture::TFixture>(fixture::Path(name, suffix));
        ASSERT_TRUE(fx->Ok()) << fixture::Path(name, suffix) << ": " << fx->Error();
    }
    // Opens fixture `name` and loads it into the slot.
    void Load(const std::string& name, const std::string& suffix = std::string())
    {
        Use(name, suffix);
        plugIn->LoadFromFile(fx->FilePath());
    }
    // Loads and activates, then forgets the calls made so far.
    void Open(const std::string& name)
    {
        Load(name);
        plugIn->SetActive(true);
        fx->ClearLog();
    }

    std::unique_ptr<TVstHost> host;
    TCustomVstPlugIn* plugIn = nullptr;
    std::unique_ptr<fixture::TFixture> fx;
};

inline uint32_t Bits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

// The message of the exception `statement` raises ("" when none).
#define VL_MESSAGE_OF(statement)                                                                                       \
    ([&]() -> std::string {                                                                                            \
        try {                                                                                                          \
            statement;                                                                                                 \
        } catch (const Exception& e) {                                                                                 \
            return e.Message();                                                                                        \
        }                                                                                                              \
        return std::string();                                                                                          \
    }())
