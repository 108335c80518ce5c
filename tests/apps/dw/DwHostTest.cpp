#include "tests/apps/dw/DeafPort.h"
#include "tests/apps/dw/DwFixture.h"
#include "tests/support/PlatformServer.h"

#include <sys/stat.h>

namespace driftwell::tests {

namespace {

using nlohmann::json;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

} // namespace

using DwHost = DwFixture;

TEST_F(DwHost, IsRememberedAndPrinted) {
    const Ending chosen = runDw({"host", "sites.example.org", "--force"});
    EXPECT_EQ(chosen.exitCode, 0);
    EXPECT_EQ(chosen.output, "");
    EXPECT_EQ(chosen.error, "✓ The platform is https://sites.example.org\n");
    EXPECT_EQ(config(), (json{{"host", "sites.example.org"}}));

    const Ending printed = runDw({"host"});
    EXPECT_EQ(printed.exitCode, 0);
    EXPECT_EQ(printed.output, "https://sites.example.org\n");
    EXPECT_EQ(printed.error, "");
    for (const Ending& ending :
         {runDw({"host", "--json"}), runDw({"host", "sites.example.org", "--force", "--json"})}) {
        EXPECT_EQ(onlyObject(ending.output),
                  (json{{"ok", true}, {"host", "sites.example.org"}, {"origin", "https://sites.example.org"}}));
    }
}

TEST_F(DwHost, IsKeptWithAllElseInTheFile) {
    folder(".config/dw",
           {{"config.json", R"({"host": "old.example.org", "tokens": {"https://a": "t"}, "other": 1.0})"}});
    EXPECT_EQ(runDw({"host", "http://new.example.org:8080", "--force"}).error,
              "✓ The platform is http://new.example.org:8080\nTo new.example.org:8080 a token goes over plain http: "
              "everybody on the way can read it, and publish with it.\n");
    EXPECT_EQ(config(),
              (json{{"host", "http://new.example.org:8080"}, {"tokens", {{"https://a", "t"}}}, {"other", 1.0}}));
}

TEST_F(DwHost, LosesTheBlanksAroundIt) {
    EXPECT_EQ(runDw({"host", "  sites.example.org ", "--force"}).exitCode, 0);
    EXPECT_EQ(runDw({"host"}).output, "https://sites.example.org\n");
}

TEST_F(DwHost, ThatIsMissingIsSaidWithAWayOut) {
    const Ending ending = runDw({"host"});
    EXPECT_EQ(ending.exitCode, 1);
    EXPECT_EQ(ending.output, "");
    EXPECT_EQ(ending.error, "dw: No platform host configured\nChoose a platform: dw host HOST\n");
}

TEST_F(DwHost, ThatIsNoneIsRefusedAndNothingIsWritten) {
    for (const char* host : {"", "   ", "two words", "http://", "http://a:99999", "https://a b",
                             "ftp://files.example.org", "https://a.example.org/?page=1"}) {
        SCOPED_TRACE(host);
        const Ending ending = runDw({"host", host, "--force"});
        EXPECT_EQ(ending.exitCode, 2);
        EXPECT_EQ(ending.output, "");
        EXPECT_THAT(ending.error, EndsWith("For example: dw host sites.example.org\n"));
        EXPECT_FALSE(std::filesystem::exists(configFile()));
    }
    EXPECT_THAT(runDw({"host", "two words"}).error, StartsWith("dw: “two words” is not the host of a platform\n"));
    EXPECT_THAT(runDw({"host", "ftp://files.example.org"}).error,
                StartsWith("dw: “ftp://files.example.org” is not the host of a platform: “ftp://” leads to none, only "
                           "“https://” and “http://” do\n"));
}

TEST_F(DwHost, ThatCannotBeWrittenIsAFailure) {
    folder(".config/dw", {{"config.json", R"({"host": "old.example.org"})"}});
    ::chmod((home() / ".config/dw").c_str(), 0500);
    const Ending ending = runDw({"host", "new.example.org", "--force"});
    EXPECT_EQ(ending.exitCode, 1);
    EXPECT_EQ(ending.output, "");
    EXPECT_THAT(ending.error, testing::MatchesRegex(
                                  "dw: .*Permission denied\nLook at who may read and write there \\(ls -l\\)\\.\n"));
    EXPECT_EQ(runDw({"host"}).output, "https://old.example.org\n");
}

TEST_F(DwHost, InTheEnvironmentComesFirstAndIsSaid) {
    ASSERT_EQ(runDw({"host", "saved.example.org", "--force"}).exitCode, 0);
    useHost("other.example.org");
    EXPECT_EQ(runDw({"host"}).output, "https://other.example.org\n");

    const Ending ending = runDw({"host", "new.example.org", "--force"});
    EXPECT_EQ(ending.exitCode, 0);
    EXPECT_EQ(ending.error,
              "✓ The platform is https://new.example.org\nDW_HOST is set and comes first: https://other.example.org\n");
    EXPECT_EQ(runDw({"host"}).output, "https://other.example.org\n");
    useHost("");
    EXPECT_EQ(runDw({"host"}).output, "https://new.example.org\n");
}

TEST_F(DwHost, InTheEnvironmentThatIsTheSameNeedsNoMention) {
    useHost("sites.example.org");
    EXPECT_EQ(runDw({"host", "sites.example.org", "--force"}).error, "✓ The platform is https://sites.example.org\n");
}

TEST_F(DwHost, InTheEnvironmentDecidesWhereASiteGoes) {
    const Sandbox saved;
    const Sandbox other;
    ASSERT_EQ(runDw({"host", saved.address()}).exitCode, 0);
    folder("site", {{"index.html", "x"}});
    useHost(other.address());
    ASSERT_EQ(runDw({"deploy", "site"}).exitCode, 0);
    EXPECT_THAT(saved.sites(), IsEmpty());
    EXPECT_EQ(other.sites().size(), 1U);
}

TEST_F(DwHost, ThatCannotBeReadLeadsNowhere) {
    folder("site", {{"index.html", "x"}});
    useHost("two words");
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"list"}, {"whoami"}, {"deploy", "site"}}) {
        const Ending ending = runDw(arguments);
        EXPECT_EQ(ending.exitCode, 2);
        EXPECT_EQ(ending.error,
                  "dw: “two words” is not the host of a platform\nFor example: dw host sites.example.org\n");
    }
    EXPECT_EQ(onlyObject(runDw({"list", "--json"}).output).at("error").at("kind"), "usage");
}

TEST_F(DwHost, IsAskedOnceWhoItIs) {
    PlatformServer server;
    const std::string origin = server.origin();
    server.answer("/api/me", 200, R"({"id":"7","name":"Ada","email":"ada@b","avatar":"","handle":"ada"})");
    Ending ending = runDw({"host", origin});
    EXPECT_EQ(ending.exitCode, 0);
    EXPECT_EQ(ending.error, "✓ The platform is " + origin + "\nIt knows you as Ada <ada@b>.\n");
    EXPECT_EQ(server.requests().size(), 1U);
    server.answer("/api/me", 200, "null");
    EXPECT_THAT(runDw({"host", origin}).error, EndsWith("\nIt answers, and has no accounts.\n"));
    server.answer("/api/me", 401, "");
    EXPECT_THAT(runDw({"host", origin}).error, EndsWith("\nIt answers. Sign in: dw login\n"));
    server.answer("/api/me", 403, R"({"error":"no","code":"not_team"})");
    EXPECT_THAT(runDw({"host", origin}).error, EndsWith("\nIt answers, and does not have you on its team.\n"));
}

TEST_F(DwHost, IsAskedWithItsOwnTokenAndNeverWithThatOfTheEnvironment) {
    PlatformServer server;
    server.answer("/api/me", 401, "");
    setVariable("DW_TOKEN", "of-the-environment");
    EXPECT_THAT(runDw({"host", server.origin()}).error,
                EndsWith("\nIt answers. Commands sign in there with DW_TOKEN.\n"));
    EXPECT_FALSE(server.requests().at(0).headers.contains("authorization"));
    setVariable("DW_TOKEN", "");
    folder(".config/dw", {{"config.json", json{{"tokens", {{server.origin(), "stored"}}}}.dump()}});
    EXPECT_THAT(
        runDw({"host", server.origin()}).error,
        EndsWith("\nIt answers, and does not accept the token that is stored for it. Sign in again: dw login\n"));
    EXPECT_EQ(server.requests().at(1).headers.at("authorization"), "Bearer stored");
}

TEST_F(DwHost, ThatIsNoPlatformIsSaidAndChosenOnlyByForce) {
    PlatformServer server;
    const std::string force = "; or choose it all the same: dw host " + server.origin() + " --force";
    server.answer("/api/me", 200, "<html>");
    const Ending page = runDw({"host", server.origin()});
    EXPECT_EQ(page.exitCode, 1);
    EXPECT_EQ(page.error,
              failureText("api", server.origin() + " does not answer like a platform: unexpected response for /api/me",
                          "Look at the address" + force));
    EXPECT_FALSE(std::filesystem::exists(configFile()));
    EXPECT_EQ(runDw({"host", server.origin(), "--force"}).error, "✓ The platform is " + server.origin() + "\n");
    EXPECT_EQ(runDw({"host"}).output, server.origin() + "\n");
}

TEST_F(DwHost, ThatCannotBeReachedIsSaidAndChosenOnlyByForce) {
    const DeafPort deaf;
    const std::string address = "http://127.0.0.1:" + deaf.port();
    const Ending ending = runDw({"host", address, "--json"});
    EXPECT_EQ(ending.exitCode, 5);
    EXPECT_EQ(onlyObject(ending.output).at("error").at("kind"), "unreachable");
    EXPECT_THAT(onlyObject(ending.output).at("error").at("hint").get<std::string>(),
                testing::StrEq("Look at the address and at the network; or choose it all the same: dw host " + address +
                               " --force"));
    EXPECT_FALSE(std::filesystem::exists(configFile()));
    EXPECT_EQ(runDw({"host", address, "--force"}).exitCode, 0);
    EXPECT_EQ(config(), (json{{"host", address}}));
}

TEST_F(DwHost, WithAPasswordIsSaidWithoutIt) {
    PlatformServer server;
    const std::string address = "http://maya:opensesame@127.0.0.1:" + std::to_string(server.port());
    const Ending ending = runDw({"host", address});
    EXPECT_EQ(ending.exitCode, 2);
    EXPECT_THAT(ending.error, testing::AllOf(HasSubstr("http://…@127.0.0.1:"), Not(HasSubstr("opensesame"))));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(std::filesystem::exists(configFile()));
    EXPECT_EQ(runDw({"host", address, "--force"}).exitCode, 0);
    EXPECT_EQ(config().at("host"), address);

    const std::string shown = "…@127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(runDw({"host"}).output, "http://" + shown + '\n');
    EXPECT_EQ(onlyObject(runDw({"host", "--json"}).output),
              (json{{"ok", true}, {"host", shown}, {"origin", "http://" + shown}}));
    server.answer("/api/me", 401, "");
    EXPECT_EQ(onlyObject(runDw({"list", "--json"}).output).at("error").at("host"), shown);
    EXPECT_THAT(runDw({"host", "ftp://maya:opensesame@a.example.org"}).error, Not(HasSubstr("opensesame")));

    Program login(dw({"login", "--no-browser"}));
    EXPECT_THAT(toldAddress(login, "http://"),
                StartsWith("http://127.0.0.1:" + std::to_string(server.port()) + "/auth/login?"));
    login.signal(SIGINT);
    EXPECT_THAT(login.waitForEnd().error, Not(HasSubstr("opensesame")));
}

/// A platform elsewhere, which a proxy on this machine stands in for.
TEST_F(DwHost, WhoseTokenGoesOverPlainHttpGetsOneWarning) {
    const std::string warning =
        "To sites.example.org a token goes over plain http: everybody on the way can read it, and publish with it.\n";
    ScriptedServer proxy({answering({answer("200 OK", "null"), answer("200 OK", R"({"sites":[]})")}),
                          answering(answer("401 Unauthorized", ""))});
    setVariable("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.port()));
    useHost("http://sites.example.org");
    setVariable("DW_TOKEN", "t");
    const Ending ending = runDw({"list", "--quiet"});
    EXPECT_EQ(ending.exitCode, 0);
    EXPECT_EQ(ending.error, warning);
    ASSERT_EQ(proxy.requests().size(), 2U);
    EXPECT_EQ(proxy.requests().at(1).header("authorization"), "Bearer t");
    setVariable("DW_TOKEN", "");
    Invocation login = dw({});
    folder(".", {{"token.txt", "t\n"}});
    login.command = {"/bin/sh", "-c", "exec \"$0\" login --with-token < token.txt", DRIFTWELL_DW};
    EXPECT_THAT(run(login).error, testing::StartsWith(warning + "dw: "));
}

TEST_F(DwHost, OnThisMachineGetsNoSuchWarning) {
    PlatformServer server;
    server.answer("/api/me", 200, "null");
    server.answer("/api/sites", 200, R"({"sites":[]})");
    setVariable("DW_TOKEN", "t");
    for (const std::string host : {"127.0.0.1", "localhost", "x.localhost"}) {
        useHost("http://" + host + ':' + std::to_string(server.port()));
        EXPECT_EQ(runDw({"list", "--quiet"}).error, "");
    }
}

TEST_F(DwHost, OfADamagedFileIsMissing) {
    folder(".config/dw", {{"config.json", "{\"host\": \"sites.exam"}});
    EXPECT_EQ(runDw({"host"}).exitCode, 1);
    EXPECT_EQ(runDw({"host", "sites.example.org", "--force"}).exitCode, 0);
    EXPECT_EQ(runDw({"host"}).output, "https://sites.example.org\n");
}

} // namespace driftwell::tests
