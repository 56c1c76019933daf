// The zip container's copies of a password are gone with their holders,
// also when the holder was moved from: a short password lives inside the
// string object itself, and moving leaves those bytes in place.

#include "Archive/zip/ZipDataReader.h"
#include "Archive/zipwriter/ZipWriter.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include <gtest/gtest.h>

namespace {

const std::string kPassword = "secret!";

// Builds a holder of the password in storage the test owns, moves it out,
// ends the moved-from holder and answers whether its storage still shows
// the password (but its first byte, which the move clears).
template <typename Holder>
bool passwordLeftBehind()
{
    alignas(Holder) unsigned char storage[sizeof(Holder)];
    auto* holder = new (storage) Holder();
    holder->password = kPassword;
    {
        Holder taken = std::move(*holder);
        EXPECT_EQ(taken.password, kPassword);
    }
    holder->~Holder();
    const std::string rest = kPassword.substr(1);
    return std::search(storage, storage + sizeof storage, rest.begin(), rest.end()) != storage + sizeof storage;
}

TEST(ZipSecrets, MovedFromHoldersKeepNoPassword)
{
    EXPECT_FALSE(passwordLeftBehind<zipcontainer::ZipDataPlan>());
    EXPECT_FALSE(passwordLeftBehind<zipcontainer::ZipNewFileInfo>());
}

} // namespace
