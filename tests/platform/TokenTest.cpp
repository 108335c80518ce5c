#include "platform/Token.h"

#include <gtest/gtest.h>

namespace driftwell {
namespace {

std::string shown(const QByteArray& url, const char* token = "secret/1") {
    return withoutSecrets(url, QString::fromUtf8(token)).toStdString();
}

TEST(TokenTest, IsNotInAnAddressThatIsShown) {
    EXPECT_EQ(shown("https://a.example.org/x?y=z"), "https://a.example.org/x?y=z");
    EXPECT_EQ(shown("https://a.example.org/secret/1?t=secret/1"), "https://a.example.org/…?t=…");
    EXPECT_EQ(shown("https://a.example.org/?t=secret%2F1"), "https://a.example.org/?t=…");
    EXPECT_EQ(shown("https://a.example.org/", ""), "https://a.example.org/");
}

TEST(TokenTest, IsHiddenLikeWhatStandsBeforeTheHost) {
    EXPECT_EQ(shown("https://maya:pass@a.example.org/x"), "https://…@a.example.org/x");
    EXPECT_EQ(shown("https://maya@a.example.org"), "https://…@a.example.org");
    EXPECT_EQ(shown("https://a@b:c@d.example.org/"), "https://…@d.example.org/");
    EXPECT_EQ(shown("https://a.example.org/people/maya@b"), "https://a.example.org/people/maya@b");
    EXPECT_EQ(shown("https://a.example.org?who=maya@b"), "https://a.example.org?who=maya@b");
}

} // namespace
} // namespace driftwell
