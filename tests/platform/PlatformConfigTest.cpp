#include "platform/PlatformConfig.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace driftwell {
namespace {

constexpr auto unresolvable = "https://unreadable-host.invalid";

struct Row {
    const char* typed;
    const char* origin;
    const char* host;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.typed;
}

class PlatformConfigTable : public testing::TestWithParam<Row> {};

TEST_P(PlatformConfigTable, GivesTheOriginAndTheHostOfTheText) {
    const PlatformConfig config(QString::fromUtf8(GetParam().typed));
    EXPECT_EQ(config.origin().toStdString(), GetParam().origin);
    EXPECT_EQ(config.host().toStdString(), GetParam().host);
}

INSTANTIATE_TEST_SUITE_P(
    OriginsWithAScheme, PlatformConfigTable,
    testing::Values(
        Row{"https://sites.example.org", "https://sites.example.org", "sites.example.org"},
        Row{"https://sites.example.org/", "https://sites.example.org", "sites.example.org"},
        Row{"https://sites.example.org///", "https://sites.example.org", "sites.example.org"},
        Row{"http://sites.example.org/", "http://sites.example.org", "sites.example.org"},
        Row{"http://driftwell.localhost:8787", "http://driftwell.localhost:8787", "driftwell.localhost:8787"},
        Row{"http://driftwell.localhost:8787/", "http://driftwell.localhost:8787", "driftwell.localhost:8787"},
        Row{"https://sites.example.org/team/", "https://sites.example.org/team", "sites.example.org/team"},
        Row{"https://sites.example.org//team", "https://sites.example.org//team", "sites.example.org//team"},
        Row{"http://127.0.0.1:1", "http://127.0.0.1:1", "127.0.0.1:1"},
        Row{"http://[::1]:8787/", "http://[::1]:8787", "[::1]:8787"},
        Row{"https://Sites.Example.ORG", "https://Sites.Example.ORG", "Sites.Example.ORG"}));

INSTANTIATE_TEST_SUITE_P(
    BareHosts, PlatformConfigTable,
    testing::Values(Row{"sites.example.org", "https://sites.example.org", "sites.example.org"},
                    Row{"sites.example.org/", "https://sites.example.org/", "sites.example.org/"},
                    Row{"sites.example.org//", "https://sites.example.org//", "sites.example.org//"},
                    Row{"sites.example.org:8443", "https://sites.example.org:8443", "sites.example.org:8443"},
                    Row{"sites.example.org/team/", "https://sites.example.org/team/", "sites.example.org/team/"},
                    Row{"localhost", "https://localhost", "localhost"}));

INSTANTIATE_TEST_SUITE_P(
    TextsThatAreNoUrl, PlatformConfigTable,
    testing::Values(Row{"", unresolvable, ""}, Row{" ", unresolvable, " "}, Row{"two words", unresolvable, "two words"},
                    Row{"https://", unresolvable, "https:"}, Row{"http://", unresolvable, "http:"},
                    Row{"https:////", unresolvable, "https:"}, Row{"https://two words", unresolvable, "two words"},
                    Row{"sites.example.org:port", unresolvable, "sites.example.org:port"},
                    Row{"sites.example.org:99999", unresolvable, "sites.example.org:99999"},
                    Row{"http://[::1", unresolvable, "[::1"}, Row{"a\nb", unresolvable, "a\nb"},
                    Row{"a\tb", unresolvable, "a\tb"}, Row{"?", unresolvable, "?"}, Row{"#", unresolvable, "#"},
                    Row{":8787", unresolvable, ":8787"}, Row{"http://:8787", unresolvable, ":8787"}));

TEST(PlatformConfigTest, TakesASchemeInOtherLettersForAPartOfABareHost) {
    EXPECT_EQ(PlatformConfig(QStringLiteral("HTTPS://sites.example.org")).host(),
              QStringLiteral("HTTPS://sites.example.org"));
    EXPECT_EQ(PlatformConfig(QStringLiteral("ftp://sites.example.org")).host(),
              QStringLiteral("ftp://sites.example.org"));
}

TEST(PlatformConfigTest, TakesTheSchemeOffOnce) {
    EXPECT_EQ(PlatformConfig(QStringLiteral("https://http://sites.example.org")).host(),
              QStringLiteral("http://sites.example.org"));
}

TEST(PlatformConfigTest, HasNoOriginForATextWithAZeroCharacter) {
    const PlatformConfig config(QStringLiteral("sites.example.org") + QChar(0) + QStringLiteral(".other.example"));
    EXPECT_EQ(config.origin(), QString::fromLatin1(unresolvable));
}

TEST(PlatformConfigTest, SurvivesATextOfAnyLength) {
    const PlatformConfig config(QString(100'000, u'a'));
    EXPECT_EQ(config.host().size(), 100'000);
    EXPECT_EQ(PlatformConfig(QStringLiteral("https://") + QString(100'000, u'/')).origin(),
              QString::fromLatin1(unresolvable));
}

TEST(PlatformConfigTest, IsLocalOnLocalhostAndBelow) {
    for (const char* local :
         {"localhost", "http://localhost", "http://localhost:8787", "a.localhost", "http://driftwell.localhost:8787",
          "http://a.b.localhost/path", "LocalHost", "http://user:word@localhost:8787"}) {
        EXPECT_TRUE(PlatformConfig(QString::fromLatin1(local)).isLocal()) << local;
    }
}

TEST(PlatformConfigTest, IsNotLocalAnywhereElse) {
    for (const char* elsewhere :
         {"sites.example.org", "127.0.0.1", "http://127.0.0.1:8787", "http://[::1]:8787", "mylocalhost",
          "localhost.example.org", "https://sites.example.org/localhost", "https://sites.example.org/.localhost",
          "http://localhost@sites.example.org", "http://sites.example.org#.localhost", "sites.example.org?.localhost",
          "", "two words.localhost", "localhost:port"}) {
        EXPECT_FALSE(PlatformConfig(QString::fromLatin1(elsewhere)).isLocal()) << elsewhere;
    }
}

TEST(PlatformConfigTest, IsShownWithoutWhatSignsIn) {
    for (const auto& [typed, origin, host] : std::vector<std::array<const char*, 3>>{
             {"https://maya:word@sites.example.org:8443/team", "https://…@sites.example.org:8443/team",
              "…@sites.example.org:8443/team"},
             {"http://maya@localhost", "http://…@localhost", "…@localhost"},
             {"maya:word@sites.example.org", "https://…@sites.example.org", "…@sites.example.org"},
             {"sites.example.org", "https://sites.example.org", "sites.example.org"},
             {"http://sites.example.org/a@b", "http://sites.example.org/a@b", "sites.example.org/a@b"},
             {"maya:word@two words", unresolvable, "…@two words"}}) {
        const PlatformConfig config(QString::fromUtf8(typed));
        EXPECT_EQ(config.shownOrigin().toStdString(), origin);
        EXPECT_EQ(config.shownHost().toStdString(), host);
    }
}

TEST(PlatformConfigTest, ThePortIsTheTypedOneOrThatOfTheScheme) {
    const auto port = [](const char* text) {
        return PlatformConfig(QString::fromLatin1(text)).port();
    };
    EXPECT_EQ(port("sites.example.org"), 443);
    EXPECT_EQ(port("http://sites.example.org"), 80);
    EXPECT_EQ(port("sites.example.org:8443/path"), 8443);
    EXPECT_EQ(port("http://driftwell.localhost:8787"), 8787);
    EXPECT_EQ(port("http://[::1]:1"), 1);
    EXPECT_EQ(port("two words"), std::nullopt);
}

TEST(PlatformConfigTest, ComparesByOriginAndHost) {
    const auto config = [](const char* text) {
        return PlatformConfig(QString::fromLatin1(text));
    };
    EXPECT_EQ(config("https://a.example/"), config("https://a.example"));
    EXPECT_EQ(config("https://a.example"), config("a.example"));
    EXPECT_NE(config("https://a.example"), config("a.example/"));
    EXPECT_NE(config("https://a.example"), config("http://a.example")) << "the host is the same, the origin is not";
    EXPECT_NE(config("two words"), config("three more words")) << "the origin is the same, the host is not";
}

} // namespace
} // namespace driftwell
