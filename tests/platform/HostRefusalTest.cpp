#include "platform/HostRefusal.h"

#include "platform/PlatformConfig.h"
#include "tests/QtPrinters.h"

#include <gtest/gtest.h>

namespace driftwell::tests {
namespace {

QString refusalOf(const char* typed) {
    return hostRefusal(QString::fromUtf8(typed)).value_or(QString());
}

TEST(HostRefusalTest, WhatCanBeAPlatformIsNotRefused) {
    for (const char* typed :
         {"hello", "sites.example.org", "sites.example.org:8443", "https://sites.example.org", "http://localhost:8787",
          "http://driftwell.localhost:8787/", "https://example.org/driftwell", "127.0.0.1", "http://[::1]:8787"}) {
        EXPECT_EQ(hostRefusal(QString::fromUtf8(typed)), std::nullopt) << typed;
    }
}

TEST(HostRefusalTest, WhatIsNoHostIsRefused) {
    for (const char* typed : {"", "two words", "localhost:port", "http://", "https://a b"}) {
        EXPECT_EQ(refusalOf(typed), QStringLiteral("“%1” is not the host of a platform").arg(QLatin1StringView(typed)))
            << typed;
    }
}

TEST(HostRefusalTest, AnotherSchemeIsRefusedByItsName) {
    EXPECT_EQ(refusalOf("ftp://sites.example.org"),
              QStringLiteral("“ftp://sites.example.org” is not the host of a platform: “ftp://” leads to none, only "
                             "“https://” and “http://” do"));
    EXPECT_TRUE(refusalOf("HTTP://sites.example.org").contains(QStringLiteral("“HTTP://” leads to none")));
    EXPECT_TRUE(refusalOf("driftwell://open?site=a").contains(QStringLiteral("“driftwell://” leads to none")));
}

TEST(HostRefusalTest, TheAddressOfAPageIsRefused) {
    EXPECT_EQ(refusalOf("https://sites.example.org/?page=1"),
              QStringLiteral("“https://sites.example.org/?page=1” is not the host of a platform: what begins with “?” "
                             "belongs to a page"));
    EXPECT_TRUE(refusalOf("sites.example.org#top").endsWith(QStringLiteral("what begins with “#” belongs to a page")));
}

TEST(HostRefusalTest, APasswordIsNotRepeated) {
    for (const char* typed :
         {"ftp://maya:sesame@sites.example.org", "maya:sesame@two words",
          "https://maya:sesame@sites.example.org/?page=1", "https://maya:se/sesame@sites.example.org",
          "maya:sesame@sites.example.org#top", "https://maya:sesame@:port"}) {
        const QString refusal = refusalOf(typed);
        EXPECT_FALSE(refusal.isEmpty()) << typed;
        EXPECT_FALSE(refusal.contains(QStringLiteral("sesame"))) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QStringLiteral("…@"))) << refusal.toStdString();
    }
    EXPECT_TRUE(refusalOf("ftp://maya:sesame@a.b").startsWith(QStringLiteral("“ftp://…@a.b” is not")));
}

TEST(HostRefusalTest, WhatIsNotRefusedIsReadable) {
    for (const char* typed : {"hello", "a.b:1", "https://x/y", "ftp://x", "x y", "?", "#", "/", "http:///"}) {
        const QString text = QString::fromUtf8(typed);
        if (!hostRefusal(text)) {
            EXPECT_TRUE(PlatformConfig(text).isReadable()) << typed;
        }
    }
}

} // namespace
} // namespace driftwell::tests
