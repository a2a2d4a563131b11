#include "host/credential_store.h"
#include "support/test_env.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace korvane;

namespace {

// Runs against the real Secret Service when the session has one (scripts/test starts a
// private D-Bus session with an unlocked keyring); elsewhere it checks that the store says
// plainly that it cannot keep the secret.
TEST(KeychainCredentialStoreTest, WriteReadRemove) {
    host::KeychainCredentialStore store(QStringLiteral("jp.dovrel.korvane2.test"));
    const QString key = "parentalLockPIN-" + QUuid::createUuid().toString(QUuid::Id128).left(8);
    std::optional<host::CredentialResult> written;
    store.write(key, "0420", [&](const host::CredentialResult& r) { written = r; });
    ASSERT_TRUE(test::waitUntil([&] { return written.has_value(); }, std::chrono::seconds(15)));
    if (!written->ok) {
        if (!qEnvironmentVariableIsEmpty("KORVANE_REQUIRE_KEYRING")) {
            FAIL() << "no Secret Service: " << written->error.toStdString();
        }
        EXPECT_FALSE(written->error.isEmpty());
        KORVANE_SKIP_NEEDS("a Secret Service in this session: ") << written->error.toStdString();
    }
    std::optional<host::CredentialResult> read;
    store.read(key, [&](const host::CredentialResult& r) { read = r; });
    ASSERT_TRUE(test::waitUntil([&] { return read.has_value(); }, std::chrono::seconds(15)));
    ASSERT_TRUE(read->ok);
    EXPECT_EQ(read->value, QString("0420"));

    std::optional<host::CredentialResult> removed;
    store.remove(key, [&](const host::CredentialResult& r) { removed = r; });
    ASSERT_TRUE(test::waitUntil([&] { return removed.has_value(); }, std::chrono::seconds(15)));
    EXPECT_TRUE(removed->ok);
    read.reset();
    store.read(key, [&](const host::CredentialResult& r) { read = r; });
    ASSERT_TRUE(test::waitUntil([&] { return read.has_value(); }, std::chrono::seconds(15)));
    EXPECT_TRUE(read->ok);
    EXPECT_FALSE(read->value.has_value());
}

// The client module is opened at the first call; without a usable one every call answers,
// later on the loop, that the store cannot be used, and says why.
TEST(KeychainCredentialStoreTest, WithoutItsModuleEveryCallFailsWithTheReason) {
    struct Case {
        QString module;
        QString reason;
    };
    const Case cases[] = {
        {"/nonexistent/libkorvane_keychain.so",
         "/nonexistent/libkorvane_keychain.so: no such file"},
        // A library that opens but is not the module.
        {"libz.so.1", "is not this build's keychain module"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module.toStdString());
        host::KeychainCredentialStore store(QStringLiteral("jp.dovrel.korvane2.test"), c.module);
        std::vector<host::CredentialResult> answers;
        auto answer = [&](const host::CredentialResult& r) { answers.push_back(r); };
        store.read("k", answer);
        store.write("k", "v", answer);
        store.remove("k", answer);
        EXPECT_TRUE(answers.empty());
        ASSERT_TRUE(test::waitUntil([&] { return answers.size() == 3; }));
        for (const host::CredentialResult& r : answers) {
            EXPECT_FALSE(r.ok);
            EXPECT_FALSE(r.value.has_value());
            EXPECT_TRUE(r.error.contains(c.reason)) << r.error.toStdString();
            EXPECT_TRUE(r.error.contains("Secret Service")) << r.error.toStdString();
        }
    }
}

}  // namespace
