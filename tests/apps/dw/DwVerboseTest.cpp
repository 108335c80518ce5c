#include "tests/apps/dw/DwFixture.h"
#include "tests/support/PlatformServer.h"
#include "tests/support/SelfSignedServer.h"

#include <fstream>

namespace driftwell::tests {

namespace {

using nlohmann::json;
using testing::AllOf;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Not;

void writeAnswer(const SelfSignedServer& server, const std::string& path, const std::string& body) {
    const std::filesystem::path file = server.files() / path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << answer("200 OK", body, "Connection: close\r\n");
}

} // namespace

/// What is told of requests to whoever wants to know it all.
class DwVerbose : public DwFixture {
protected:
    DwVerbose() {
        server.answer("/api/me", 200, "null");
        server.answer("/api/sites", 200, R"({"sites":[]})");
        useHost(address());
    }

    [[nodiscard]] std::string address() const { return "http://localhost:" + std::to_string(server.port()); }

    PlatformServer server;
};

TEST_F(DwVerbose, TellsOfEachRequestOnStandardError) {
    setVariable("DW_TOKEN", "opensesame");
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"list", "--verbose"}, {"list", "-v", "--json"}, {"-v", "list", "-q"}}) {
        const Ending ending = runDw(arguments);
        EXPECT_EQ(ending.exitCode, 0);
        EXPECT_THAT(
            ending.error,
            AllOf(MatchesRegex("> GET " + address() +
                               "/api/me: 200, [0-9]+ ms, 0 bytes sent, 4 bytes received, token from DW_TOKEN\n> "
                               "GET " +
                               address() +
                               "/api/sites: 200, [0-9]+ ms, 0 bytes sent, 12 bytes received, token from "
                               "DW_TOKEN\n.*"),
                  Not(HasSubstr("opensesame"))));
    }
}

TEST_F(DwVerbose, IsWhatAVariableOfTheEnvironmentAsksForToo) {
    setVariable("DW_DEBUG", "1");
    EXPECT_THAT(runDw({"list"}).error, HasSubstr("/api/sites: 200, "));
    setVariable("DW_DEBUG", "0");
    EXPECT_THAT(runDw({"list"}).error, Not(HasSubstr("/api/sites")));
}

TEST_F(DwVerbose, TellsWhyThereIsNoAnswer) {
    server.closeWithoutAnswer("/api/sites");
    EXPECT_THAT(runDw({"list", "-v"}).error,
                HasSubstr("bytes sent, 0 bytes received, no token, The connection to localhost was lost.\n"));
}

TEST_F(DwVerbose, ShowsNoTokenInAnAddressAndNoPassword) {
    const std::string elsewhere = address() + "/api/me?t=open%2Fsesame&u=open/sesame";
    const ScriptedServer redirecting(
        {answering({answer("302 Found", "", "Location: " + elsewhere + "\r\n"), answer("200 OK", R"({"sites":[]})")})});
    setVariable("DW_TOKEN", "open/sesame");
    useHost("http://maya:hidden@localhost:" + std::to_string(redirecting.port()));
    const Ending ending = runDw({"list", "-v", "-q"});
    EXPECT_THAT(ending.error, HasSubstr("> GET " + address() + "/api/me?t=…&u=…: 200, "));
    EXPECT_THAT(ending.error, HasSubstr("redirects: 1"));
    EXPECT_THAT(ending.error, HasSubstr("> GET http://…@localhost:"));
    EXPECT_THAT(ending.error, AllOf(Not(HasSubstr("sesame")), Not(HasSubstr("hidden"))));
}

TEST_F(DwVerbose, NamesTheProxy) {
    ScriptedServer proxy({answering({answer("200 OK", "null"), answer("200 OK", R"({"sites":[]})")})});
    setVariable("http_proxy", "http://maya:hidden@127.0.0.1:" + std::to_string(proxy.port()));
    setVariable("DW_TOKEN", "opensesame");
    useHost("http://sites.example.org");
    const Ending ending = runDw({"list", "-v"});
    EXPECT_THAT(ending.error, HasSubstr(", through the proxy 127.0.0.1:" + std::to_string(proxy.port()) + '\n'));
    EXPECT_THAT(ending.error, Not(HasSubstr("hidden")));
}

TEST_F(DwVerbose, NamesTheCertificateOfAPlatformThatIsTrusted) {
    const SelfSignedServer secure(SelfSignedServer::Talk::Files);
    writeAnswer(secure, "api/me", "null");
    writeAnswer(secure, "api/sites", R"({"sites":[]})");
    const std::string origin = secure.url().chopped(1).toStdString();
    useHost(origin);
    setVariable("DW_TOKEN", "opensesame");
    const Ending refused = runDw({"list", "--json"});
    EXPECT_EQ(refused.exitCode, 5);
    EXPECT_EQ(onlyObject(refused.output).at("error").at("kind"), "certificate");
    EXPECT_THAT(onlyObject(refused.output).at("error").at("hint").get<std::string>(), HasSubstr("DW_CA_FILE"));

    setVariable("DW_CA_FILE", home() / "missing.pem");
    const Ending missing = runDw({"list"});
    EXPECT_EQ(missing.exitCode, 5);
    EXPECT_THAT(missing.error, testing::StartsWith("dw: The certificates that DW_CA_FILE names cannot be read: "));

    setVariable("DW_CA_FILE", secure.certificateFile());
    const Ending ending = runDw({"list", "-v"});
    EXPECT_EQ(ending.exitCode, 0) << ending.error;
    EXPECT_THAT(ending.error, HasSubstr("> GET " + origin + "/api/sites: 200, "));
    EXPECT_THAT(ending.error, HasSubstr("certificate of CN = localhost, issued by CN = localhost, valid until "));
}

} // namespace driftwell::tests
