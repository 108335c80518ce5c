#include "tests/apps/dw/DeafPort.h"
#include "tests/apps/dw/DwFixture.h"
#include "tests/support/PlatformServer.h"
#include "tests/support/SampleText.h"

#include <ctime>
#include <fstream>
#include <iterator>
#include <regex>

/// What a program is told of a failure.
namespace driftwell::tests {

namespace {

using nlohmann::json;
using testing::HasSubstr;
using testing::Not;

std::string textOfFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), {}};
}

/// A time of the clock in seconds as HTTP writes it (RFC 9110, section 5.6.7).
std::string httpDate(std::time_t time) {
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    std::array<char, 64> text{};
    std::strftime(text.data(), text.size(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text.data();
}

} // namespace

class DwErrors : public DwFixture {
protected:
    /// The error with which `dw list` ends on a platform that answers so.
    [[nodiscard]] json errorOfList(const std::string& status, const std::string& body, const std::string& headers) {
        ScriptedServer server({answering(answer(status, body, headers))});
        useHost("http://localhost:" + std::to_string(server.port()));
        const Ending ending = runDw({"list", "--json"});
        json object = onlyObject(ending.output);
        EXPECT_EQ(object.at("ok"), false);
        object["error"]["exitCode"] = ending.exitCode;
        return object.at("error");
    }
};

TEST_F(DwErrors, OfTooManyRequestsSayHowLongToWait) {
    const std::string body = R"({"error":"Slow down","code":"rate"})";
    json error = errorOfList("429 Too Many Requests", body, "Retry-After: 120\r\n");
    EXPECT_THAT(error.at("host").get<std::string>(), testing::StartsWith("localhost:"));
    error.erase("host");
    EXPECT_EQ(error, (json{{"kind", "rateLimited"},
                           {"message", "Slow down"},
                           {"hint", "Wait 120 seconds, and try again."},
                           {"status", 429},
                           {"retryAfter", 120},
                           {"exitCode", 5}}));

    error = errorOfList("429 Too Many Requests", body, "Retry-After: " + httpDate(std::time(nullptr) + 3600) + "\r\n");
    EXPECT_GT(error.at("retryAfter"), 3500);
    EXPECT_LE(error.at("retryAfter"), 3600);

    for (const std::string header : {"", "Retry-After: soon\r\n", "Retry-After: Sun, 06 Nov 1994 08:49:37 GMT\r\n"}) {
        error = errorOfList("429 Too Many Requests", body, header);
        EXPECT_FALSE(error.contains("retryAfter")) << header;
        EXPECT_EQ(error.at("hint"), "Wait a while, and try again.");
    }
}

TEST_F(DwErrors, OfAPlatformThatRestsSayHowLongToWaitToo) {
    const json error = errorOfList("503 Service Unavailable", "", "Retry-After: 1\r\n");
    EXPECT_EQ(error.at("kind"), "rateLimited");
    EXPECT_EQ(error.at("message"), "HTTP 503");
    EXPECT_EQ(error.at("status"), 503);
    EXPECT_EQ(error.at("retryAfter"), 1);
    EXPECT_EQ(error.at("hint"), "Wait 1 second, and try again.");
    EXPECT_EQ(error.at("exitCode"), 5) << "the table of exit codes says that it may be run again, as the hint does";
}

TEST_F(DwErrors, OfAProxyNameItWithoutItsPassword) {
    const DeafPort deaf;
    setVariable("http_proxy", "http://maya:opensesame@127.0.0.1:" + deaf.port());
    setVariable("DW_TOKEN", "t");
    useHost("http://sites.example.org");
    const Ending ending = runDw({"list", "--json"});
    EXPECT_EQ(ending.exitCode, 5);
    EXPECT_EQ(onlyObject(ending.output),
              failureObject("proxy", "Could not connect to the proxy 127.0.0.1:" + deaf.port() + ": Connection refused",
                            "", {{"host", "sites.example.org"}}));
    EXPECT_THAT(runDw({"list", "--verbose"}).error, Not(HasSubstr("opensesame")));
}

TEST_F(DwErrors, OfAProxyThatRefusesHaveItsStatus) {
    ScriptedServer proxy({answering(answer("407 Proxy Authentication Required", ""))});
    setVariable("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.port()));
    setVariable("DW_TOKEN", "t");
    useHost("http://sites.example.org");
    const Ending ending = runDw({"list", "--json"});
    EXPECT_EQ(ending.exitCode, 5);
    EXPECT_EQ(onlyObject(ending.output),
              failureObject("proxy",
                            "The proxy 127.0.0.1:" + std::to_string(proxy.port()) + " refused the request: HTTP 407",
                            "", {{"host", "sites.example.org"}, {"status", 407}}));
}

TEST_F(DwErrors, OfAServerWithoutHttpsSayToTryHttp) {
    ScriptedServer server({[](ServerConnection& connection) {
        connection.send("HTTP/1.1 400 Bad Request\r\n\r\n");
        connection.awaitClose();
    }});
    setVariable("DW_TOKEN", "t");
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    useHost(host);
    const Ending ending = runDw({"list"});
    EXPECT_EQ(ending.exitCode, 5);
    EXPECT_EQ(ending.error,
              failureText("unreachable",
                          "No secure connection to 127.0.0.1 could be made: it does not speak https there",
                          "If the platform has no https, try http://: dw host http://" + host));
}

TEST_F(DwErrors, OfAFileNameThatCannotBePackedNameIt) {
    const Sandbox sandbox;
    useHost(sandbox.address());
    for (const std::string& name : {std::string("two\nlines.txt"), std::string(120, 'x') + ".txt"}) {
        folder("site", {{"index.html", "x"}, {name, "x"}});
        const Ending ending = runDw({"deploy", "site", "--json"});
        EXPECT_EQ(ending.exitCode, 1);
        EXPECT_EQ(onlyObject(ending.output).at("error").at("kind"), "badFileName");
        std::filesystem::remove(home() / "site" / name);
    }
    EXPECT_TRUE(sandbox.sites().empty());
}

TEST_F(DwErrors, OfAFileThatCannotBeReadAreOfThisMachine) {
    const Sandbox sandbox;
    useHost(sandbox.address());
    const auto site = folder("site", {{"index.html", "x"}, {"private.html", "x"}});
    std::filesystem::permissions(site / "private.html", std::filesystem::perms::none);
    EXPECT_EQ(onlyObject(runDw({"deploy", "site", "--json"}).output).at("error").at("kind"), "system");
}

TEST_F(DwErrors, OfWhatThePlatformHasNameIt) {
    const Sandbox sandbox;
    useHost(sandbox.address());
    folder("site", {{"index.html", "x"}});
    ASSERT_EQ(runDw({"deploy", "site", "--name", "launch"}).exitCode, 0);
    for (const auto& [arguments, kind] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"deploy", "site", "--new", "--name", "launch"}, "siteExists"},
             {{"libs", "launch", "--enable", "nothing"}, "noLibrary"},
             {{"link", "site", "--name", "launch"}, "collabOff"},
             {{"info", "nowhere"}, "noSite"}}) {
        SCOPED_TRACE(kind);
        std::vector<std::string> withJson = arguments;
        withJson.emplace_back("--json");
        const json error = onlyObject(runDw(withJson).output).at("error");
        EXPECT_EQ(error.at("kind"), kind);
        EXPECT_EQ(error.at("host"), "driftwell.localhost:" + sandbox.port());
    }
}

TEST_F(DwErrors, StandInTheReferenceEachWithItsExitCode) {
    const std::string page = runDw({"help", "--reference"}).output;
    ASSERT_THAT(page, HasSubstr("\n## Errors\n"));
    std::map<std::string, std::string> rows;
    const std::regex row("\\| `([a-zA-Z]+)` \\| ([0-9]+) \\|");
    const std::string table = page.substr(page.find("\n## Errors\n"));
    for (std::sregex_iterator found(table.begin(), table.end(), row), end; found != end; ++found) {
        rows[(*found)[1]] = (*found)[2];
    }
    EXPECT_EQ(rows.at("timedOut"), "5");
    EXPECT_EQ(rows.at("unknownOutcome"), "3");
    EXPECT_EQ(rows.at("conflict"), "6");
    EXPECT_EQ(rows.at("siteExists"), "1");
    EXPECT_EQ(rows.at("notAnswering"), "7");
    EXPECT_EQ(rows.at("notNew"), "8");
    EXPECT_EQ(rows.size(), 29U);

    // What agents are told is the same, in other words.
    const std::string guide = textOfFile(std::filesystem::path(DRIFTWELL_REPOSITORY) / "src/apps/dw/agents/guide.md");
    for (const auto& [kind, exitCode] : rows) {
        bool isTold = false;
        for (const std::string& line : linesOf(guide)) {
            isTold = isTold || (line.starts_with("| " + exitCode + " |") && line.find('`' + kind + '`') != line.npos);
        }
        EXPECT_TRUE(isTold) << kind;
    }
}

} // namespace driftwell::tests
