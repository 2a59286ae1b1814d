// Configuration compiled into the app (as with -DVARNO_BACKEND_URL=... -DVARNO_BACKEND_KEY=...),
// and the environment variables that override it.

#include "platform/backend/Config.h"

#include <gtest/gtest.h>

using namespace varno::backend;

TEST(BuiltInConfiguration, CompiledValuesAndEnvironmentOverrides)
{
    qunsetenv("VARNO_BACKEND_URL");
    qunsetenv("VARNO_BACKEND_KEY");
    Config c = Config::fromBuildAndEnvironment(QStringLiteral("/tmp/x"));
    EXPECT_TRUE(c.configured());
    EXPECT_EQ(c.url.toString(), QStringLiteral("https://abcdefghijklmnopqrst.supabase.co"));
    EXPECT_EQ(c.key, QStringLiteral("sb_publishable_compiled_in_key_0123456789"));
    EXPECT_EQ(c.effectiveStorageKey(), QStringLiteral("sb-abcdefghijklmnopqrst-auth-token"));

    qputenv("VARNO_BACKEND_URL", "http://127.0.0.1:5432");
    c = Config::fromBuildAndEnvironment({});
    EXPECT_EQ(c.url.toString(), QStringLiteral("http://127.0.0.1:5432"));
    EXPECT_EQ(c.key, QStringLiteral("sb_publishable_compiled_in_key_0123456789")); // each variable on its own

    qputenv("VARNO_BACKEND_KEY", "other");
    qputenv("VARNO_BACKEND_URL", ""); // empty does not override
    c = Config::fromBuildAndEnvironment({});
    EXPECT_EQ(c.url.toString(), QStringLiteral("https://abcdefghijklmnopqrst.supabase.co"));
    EXPECT_EQ(c.key, QStringLiteral("other"));
    qunsetenv("VARNO_BACKEND_URL");
    qunsetenv("VARNO_BACKEND_KEY");
}
