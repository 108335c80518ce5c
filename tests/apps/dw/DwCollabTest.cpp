#include "tests/apps/dw/DwSiteFixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace driftwell::tests {

namespace {

using nlohmann::json;
using testing::HasSubstr;
using testing::StartsWith;

} // namespace

/// A site that is edited together, with a linked folder of the person's and a colleague who uses git by hand.
class DwCollab : public DwSiteFixture {
protected:
    DwCollab() {
        publish("garden", "one\n");
        setUp({"collab", "on", "garden"});
        setUp({"clone", "garden", "mine"});
        std::filesystem::remove_all(home() / "garden");
        git("git clone --quiet " + sandbox.address() + "/git/garden colleague", home());
    }

    void setUp(std::vector<std::string> arguments) const {
        const Ending ending = runDw(std::move(arguments));
        ASSERT_EQ(ending.exitCode, 0) << ending.error;
    }

    /// Runs a shell script as somebody who uses git by hand.
    std::string git(const std::string& script, const std::filesystem::path& where) const {
        Invocation invocation = dw({});
        invocation.command = {"/bin/sh", "-e", "-c", script};
        invocation.folder = where;
        for (const char* role : {"AUTHOR", "COMMITTER"}) {
            invocation.environment[std::string("GIT_") + role + "_NAME"] = "Tea Colleague";
            invocation.environment[std::string("GIT_") + role + "_EMAIL"] = "tea@example.org";
        }
        const Ending ending = run(invocation);
        EXPECT_EQ(ending.exitCode, 0) << script << ": " << ending.error;
        return ending.output;
    }

    /// Has the colleague publish what a script does.
    void publishAsColleague(const std::string& script) const {
        git("git pull --quiet origin main\n" + script + "\ngit add --all\ngit commit --quiet -m theirs\n" +
                "git push --quiet origin main",
            home() / "colleague");
    }

    [[nodiscard]] std::filesystem::path mine() const { return home() / "mine"; }
    void write(const std::string& file, const std::string& text) const { std::ofstream(mine() / file) << text; }
    [[nodiscard]] std::string read(const std::string& file) const {
        std::ifstream stream(mine() / file, std::ios::binary);
        return {std::istreambuf_iterator<char>(stream), {}};
    }

    void getIntoConflict(const std::string& own = "mine\n") const {
        publishAsColleague("echo theirs > index.html; echo new > new.html");
        write("index.html", own);
        EXPECT_EQ(runDw({"update", "mine"}).exitCode, 6);
    }

    [[nodiscard]] json object(const std::vector<std::string>& arguments) const {
        std::vector<std::string> withJson = arguments;
        withJson.emplace_back("--json");
        return onlyObject(runDw(withJson).output);
    }
};

TEST_F(DwCollab, SwitchesCollaborationOnAndOff) {
    publish("bakery");
    Ending ending = runDw({"collab", "on", "bakery"});
    EXPECT_EQ(ending.exitCode, 0);
    EXPECT_EQ(ending.output, "");
    EXPECT_EQ(ending.error, "✓ bakery can be edited together. Get a copy of it with dw clone bakery\n");
    EXPECT_EQ(record("bakery").at("collab").at("enabled"), true);
    EXPECT_EQ(object({"collab", "off", "bakery"}), (json{{"ok", true}, {"site", "bakery"}, {"on", false}}));
    EXPECT_EQ(record("bakery").at("collab").at("enabled"), false);
    ending = runDw({"collab", "off", "bakery"});
    EXPECT_EQ(ending.error, "✓ bakery is published by uploads alone\n");
    expectFailure({"collab", "maybe", "bakery"}, 2, "usage", "The state is on or off, not “maybe”",
                  "Run dw help collab.");
    expectFailure({"collab", "on", "nowhere"}, 1, "noSite",
                  "There is no site “nowhere” on driftwell.localhost:" + sandbox.port(), "dw list shows the sites.");
}

TEST_F(DwCollab, CloneMakesALinkedFolderForPeopleAndAgents) {
    const Ending ending = runDw({"clone", "garden"});
    EXPECT_EQ(ending.exitCode, 0);
    EXPECT_EQ(ending.output, (home() / "garden").string() + '\n');
    EXPECT_EQ(ending.error,
              "Copying garden…\n✓ garden is linked to its folder. Publish changes with dw deploy from there.\n");
    EXPECT_EQ(git("cat index.html; git remote -v | head -1; git branch", home() / "garden"),
              "one\ndriftwell\t" + sandbox.address() + "/git/garden (fetch)\n* main\n");
    EXPECT_TRUE(std::filesystem::exists(home() / "garden/CLAUDE.md"));
    EXPECT_TRUE(std::filesystem::exists(home() / "garden/skills/dw-linked-folder/SKILL.md"));
    EXPECT_EQ(config().at("folders").at("garden"), (home() / "garden").string());

    const json cloned = object({"clone", "garden", "deep/elsewhere"});
    EXPECT_EQ(cloned, (json{{"ok", true},
                            {"site", "garden"},
                            {"url", addressOf("garden")},
                            {"folder", (home() / "deep/elsewhere").string()},
                            {"hasAgentFiles", true}}));
}

TEST_F(DwCollab, CloneIntoAFolderWithSomethingInItIsRefused) {
    folder("taken", {{"file", "kept"}});
    expectFailure({"clone", "garden", "taken"}, 2, "usage",
                  (home() / "taken").string() + " is there already and not empty",
                  "Name another: dw clone SITE FOLDER. Or link it: dw link FOLDER --name SITE");
    std::filesystem::create_directories(home() / "empty");
    EXPECT_EQ(runDw({"clone", "garden", "empty"}).exitCode, 0);
}

TEST_F(DwCollab, CommandsAreRefusedWhileCollaborationIsOff) {
    publish("bakery");
    const std::string hint = "Switch it on: dw collab on bakery";
    expectFailure({"clone", "bakery", "copy"}, 1, "collabOff", "Collaboration is off for bakery", hint);
    expectFailure({"link", "bakery", "--name", "bakery"}, 1, "collabOff", "Collaboration is off for bakery", hint);
    EXPECT_FALSE(std::filesystem::exists(home() / "copy"));
    EXPECT_FALSE(std::filesystem::exists(home() / "bakery/.git"));
    setUp({"collab", "off", "garden"});
    expectFailure({"update", "mine"}, 1, "collabOff", "Collaboration is off for garden",
                  "Switch it on: dw collab on garden");
    const json status = object({"status", "mine"});
    EXPECT_EQ(status.at("collab"), false);
    EXPECT_EQ(status.at("publish"), nullptr);
}

TEST_F(DwCollab, LinkTiesAFolderAndChangesNoFile) {
    folder("work", {{"index.html", "mine\n"}, {"new.html", "new\n"}});
    const Ending ending = runDw({"link", "work", "--name", "garden"});
    EXPECT_EQ(ending.exitCode, 0) << ending.error;
    EXPECT_EQ(ending.output, (home() / "work").string() + '\n');
    EXPECT_EQ(ending.error, "Linking…\n✓ garden is linked to the folder. dw status shows what differs.\n");
    EXPECT_EQ(git("cat *.html", home() / "work"), "mine\nnew\n");
    EXPECT_EQ(config().at("folders").at("garden"), (home() / "work").string());
    EXPECT_EQ(object({"status", "work"}).at("publish"),
              (json{{"yours", {"index.html", "new.html"}}, {"theirs", json::array()}, {"conflicts", json::array()}}));

    folder("other", {{"index.html", "x"}});
    EXPECT_EQ(
        object({"link", "other", "--name", "garden"}),
        (json{
            {"ok", true}, {"site", "garden"}, {"url", addressOf("garden")}, {"folder", (home() / "other").string()}}));
    const std::string hint = "Or make a folder of the site beside it: dw clone garden FOLDER";
    EXPECT_EQ(runDw({"link", "other", "--name", "garden"}).error,
              "Linking…\n" + failureText("git", "the folder already has version control", hint));
    EXPECT_EQ(onlyObject(runDw({"link", "other", "--name", "garden", "--json"}).output),
              failureObject("git", "the folder already has version control", hint));
    expectFailure({"link", "other"}, 2, "usage", "dw link needs a site: dw link FOLDER --name SITE",
                  "dw list shows the sites.");
}

TEST_F(DwCollab, StatusOfAFolderThatIsAsOnThePlatform) {
    git("git add --all; git commit --quiet -m agents; git push --quiet driftwell main", mine());
    const Ending ending = runDw({"status", "mine"});
    EXPECT_EQ(ending.exitCode, 0);
    EXPECT_EQ(ending.output, "site\tgarden\naddress\t" + addressOf("garden") + "\nfolder\t" + mine().string() +
                                 "\nstate\tup to date\n");
    EXPECT_EQ(ending.error, "Asking what others published…\nThere is nothing to publish.\n");
    EXPECT_EQ(object({"status", "mine"}),
              (json{{"ok", true},
                    {"site", "garden"},
                    {"url", addressOf("garden")},
                    {"folder", mine().string()},
                    {"collab", true},
                    {"state", "upToDate"},
                    {"detail", nullptr},
                    {"files", json::array()},
                    {"publish", {{"yours", json::array()}, {"theirs", json::array()}, {"conflicts", json::array()}}}}));
}

TEST_F(DwCollab, StatusTellsWhatPublishingWouldMeetAndLeavesTheFolderAlone) {
    git("git add --all; git commit --quiet -m agents; git push --quiet driftwell main", mine());
    publishAsColleague("echo theirs > their.html");
    write("mine.html", "mine\n");
    Ending ending = runDw({"status", "mine"});
    EXPECT_EQ(ending.exitCode, 0);
    EXPECT_EQ(ending.output, "site\tgarden\naddress\t" + addressOf("garden") + "\nfolder\t" + mine().string() +
                                 "\nstate\tupdates available\nyours\tmine.html\ntheirs\ttheir.html\n");
    EXPECT_EQ(ending.error, "Asking what others published…\ndw deploy would publish 1 file and meet no conflict.\n");

    publishAsColleague("echo theirs > index.html");
    write("index.html", "mine\n");
    const std::string before = git("git status --porcelain; git rev-parse HEAD; cat *.html", mine());
    ending = runDw({"status", "mine"});
    EXPECT_EQ(ending.exitCode, 6);
    EXPECT_THAT(ending.output, HasSubstr("\nwould conflict\tindex.html\n"));
    EXPECT_EQ(ending.error,
              "Asking what others published…\ndw deploy would stop at 1 file that changed on both sides.\n");
    EXPECT_EQ(git("git status --porcelain; git rev-parse HEAD; cat *.html", mine()), before);
    EXPECT_EQ(object({"status", "mine"}).at("publish"), (json{{"yours", {"index.html", "mine.html"}},
                                                              {"theirs", {"index.html", "their.html"}},
                                                              {"conflicts", {"index.html"}}}));
}

TEST_F(DwCollab, UpdateBringsWhatOthersPublishedAndPublishesNothing) {
    publishAsColleague("echo theirs > their.html");
    write("mine.html", "mine\n");
    const Ending ending = runDw({"update", "mine"});
    EXPECT_EQ(ending.exitCode, 0) << ending.error;
    EXPECT_EQ(ending.output, "");
    EXPECT_EQ(ending.error, "Merging…\n✓ The folder has all that was published on garden\n");
    EXPECT_EQ(read("their.html") + read("mine.html"), "theirs\nmine\n");
    EXPECT_EQ(sandbox.visit("garden", "/mine.html").body.find("mine\n"), std::string::npos);
    EXPECT_EQ(object({"update", "mine"}),
              (json{{"ok", true}, {"site", "garden"}, {"url", addressOf("garden")}, {"folder", mine().string()}}));
    // The author is who is signed in, not who has set up git on the machine.
    EXPECT_EQ(git("git log --format=%ae -1 HEAD^1", mine()), "maya.lindqvist@driftwell.example\n");
}

TEST_F(DwCollab, AConflictHasItsOwnExitCodeAndNamesTheFiles) {
    publishAsColleague("echo theirs > index.html; echo a > both.html");
    write("index.html", "mine\n");
    write("both.html", "b\n");
    const std::string message = "The merge with garden has stopped, since others have changed the same places: "
                                "both.html, index.html";
    const Ending ending = runDw({"update", "mine"});
    EXPECT_EQ(ending.exitCode, 6);
    EXPECT_EQ(ending.output, "");
    EXPECT_EQ(ending.error,
              "Merging…\ndw: " + message +
                  "\nRepair the files and publish them: dw deploy. Or have an agent repair them: dw resolve --prompt. "
                  "Or take one side: dw resolve --mine, --theirs.\n");
    const Ending again = runDw({"update", "mine", "--json"});
    EXPECT_EQ(again.exitCode, 6);
    EXPECT_EQ(again.error, "");
    EXPECT_EQ(onlyObject(again.output),
              failureObject("conflict", message,
                            "Repair the files and publish them: dw deploy. Or have an agent repair them: "
                            "dw resolve --prompt. Or take one side: dw resolve --mine, --theirs.",
                            {{"files", {"both.html", "index.html"}}}));

    const Ending status = runDw({"status", "mine"});
    EXPECT_EQ(status.exitCode, 6);
    EXPECT_THAT(status.output, HasSubstr("\nstate\tin a conflict\nconflict\tboth.html\nconflict\tindex.html\n"));
    EXPECT_EQ(status.error, "Repair the files and run dw deploy, or see dw help resolve.\n");
    const json object = this->object({"status", "mine"});
    EXPECT_EQ(object.at("state"), "conflict");
    EXPECT_EQ(object.at("files"), (json{"both.html", "index.html"}));
    EXPECT_EQ(object.at("publish"), nullptr);
}

TEST_F(DwCollab, ResolvePrintsWhatAnAgentNeeds) {
    getIntoConflict();
    const std::string prompt =
        "The folder `~/mine` has two versions of some files merged together. In `index.html`, look for blocks marked "
        "`<<<<<<<` … `=======` … `>>>>>>>`. The part above `=======` is my edit; below it is Tea Colleague’s. Combine "
        "them so both changes are kept where possible, remove all the marker lines, and make sure each file is still "
        "valid. Don’t run any git commands — just fix the files. Publishing happens automatically once they’re fixed.";
    const std::string before = read("index.html");
    const Ending ending = runDw({"resolve", "mine", "--prompt"});
    EXPECT_EQ(ending.exitCode, 0);
    EXPECT_EQ(ending.output, prompt + '\n');
    EXPECT_EQ(ending.error, "");
    EXPECT_EQ(read("index.html"), before);
    EXPECT_EQ(object({"resolve", "mine", "--prompt"}), (json{{"ok", true},
                                                             {"site", "garden"},
                                                             {"folder", mine().string()},
                                                             {"files", {"index.html"}},
                                                             {"prompt", prompt}}));

    write("index.html", "both\n");
    expectFailure({"resolve", "mine", "--prompt"}, 1, "noConflict", "All files of the merge are clean",
                  "Publish it: dw deploy");
    const Ending status = runDw({"status", "mine"});
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_THAT(status.output, HasSubstr("state\trepaired, to be published\n"));
}

TEST_F(DwCollab, ResolvePrintsHowToPutAFolderBackOnItsBranch) {
    git("git checkout --quiet -b side", mine());
    const Ending ending = runDw({"resolve", "mine", "--prompt"});
    EXPECT_EQ(ending.exitCode, 0);
    EXPECT_THAT(ending.output, StartsWith("The folder `~/mine` is a project folder managed by the Driftwell app."));
    EXPECT_THAT(ending.output, HasSubstr("but right now the folder is on branch “side”, not main. Using git,"));
    const Ending status = runDw({"status", "mine"});
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_THAT(status.output, HasSubstr("state\tneeds attention: the folder is on branch “side”, not main\n"));
    EXPECT_EQ(object({"status", "mine"}).at("detail"), "the folder is on branch “side”, not main");
}

TEST_F(DwCollab, ResolveTakesOneSideAndPublishes) {
    getIntoConflict();
    const Ending ending = runDw({"resolve", "mine", "--mine"});
    EXPECT_EQ(ending.exitCode, 0) << ending.error;
    EXPECT_EQ(ending.output, addressOf("garden") + '\n');
    EXPECT_EQ(ending.error, "Publishing…\n✓ garden is live\n");
    EXPECT_EQ(sandbox.visit("garden").body, "mine\n");
    EXPECT_EQ(sandbox.visit("garden", "/new.html").body, "new\n");

    getIntoConflict("mine again\n");
    EXPECT_EQ(object({"resolve", "mine", "--theirs"}), (json{{"ok", true},
                                                             {"site", "garden"},
                                                             {"url", addressOf("garden")},
                                                             {"folder", mine().string()},
                                                             {"taken", "theirs"}}));
    EXPECT_EQ(sandbox.visit("garden").body, "theirs\n");
    EXPECT_EQ(read("index.html"), "theirs\n");
}

TEST_F(DwCollab, ResolveNeedsAConflictAndToBeToldHow) {
    expectFailure({"resolve", "mine"}, 2, "usage", "dw resolve needs one of --mine, --theirs and --prompt",
                  "Run dw help resolve.");
    EXPECT_EQ(runDw({"resolve", "mine", "--mine", "--theirs"}).exitCode, 2);
    for (const char* way : {"--mine", "--theirs", "--prompt"}) {
        expectFailure({"resolve", "mine", way}, 1, "noConflict", "No merge waits in " + mine().string(),
                      "dw status shows how the folder stands.");
    }
}

TEST_F(DwCollab, AFolderThatIsNotLinkedIsSaidToBeNone) {
    folder("plain", {{"index.html", "x"}});
    for (const char* command : {"status", "update"}) {
        expectFailure({command, "plain"}, 1, "notLinked", (home() / "plain").string() + " is not linked to a site",
                      "Link it: dw link FOLDER --name SITE");
    }
    git("git init --quiet; git remote add driftwell https://elsewhere.example/git/garden", home() / "plain");
    expectFailure({"update", "plain"}, 1, "notLinked",
                  (home() / "plain").string() +
                      " is linked to https://elsewhere.example/git/garden, which is no site of driftwell.localhost:" +
                      sandbox.port(),
                  "Choose its platform: dw host HOST");
    git("git remote set-url driftwell https://maya:opensesame@elsewhere.example/git/garden", home() / "plain");
    expectFailure({"status", "plain"}, 1, "notLinked",
                  (home() / "plain").string() +
                      " is linked to https://…@elsewhere.example/git/garden, which is no site of driftwell.localhost:" +
                      sandbox.port(),
                  "Choose its platform: dw host HOST");
    publish("bakery");
    expectFailure({"status", "bakery"}, 1, "notLinked", (home() / "bakery").string() + " is not linked to a site",
                  "It was published as bakery: dw info bakery. To edit that together: dw link FOLDER --name bakery");
    std::ofstream(mine() / ".git/config") << "[broken\n";
    expectFailure({"update", "mine"}, 1, "notLinked",
                  "It cannot be told which site " + mine().string() +
                      " is linked to: right now its git settings cannot be read",
                  "git remote -v in the folder shows what it is linked to.");
    EXPECT_EQ(runDw({"status", "nowhere"}).exitCode, 1);
    EXPECT_EQ(runDw({"status", ""}).exitCode, 2);
}

TEST_F(DwCollab, VerboseTellsOfEachRunOfGitWithoutTheToken) {
    const std::string token = sandbox.signIn("maya");
    setVariable("DW_TOKEN", token);
    write("index.html", "mine\n");
    const Ending status = runDw({"status", "mine", "--verbose", "--json"});
    EXPECT_EQ(status.exitCode, 0) << status.error;
    EXPECT_EQ(onlyObject(status.output).at("site"), "garden");
    EXPECT_THAT(status.error, HasSubstr("> git --version: exit 0, "));
    EXPECT_THAT(status.error, testing::ContainsRegex("> git config --file [^ ]*/mine/.git/config --no-includes --list "
                                                     "-z in /: exit 0, [0-9]+ ms\n"));
    EXPECT_THAT(status.error, testing::ContainsRegex("> git fetch [^\n]* in [^ ]*/mine: exit 0, "));
    EXPECT_THAT(status.error, testing::Not(HasSubstr(token)));

    git("git remote set-url driftwell http://maya:opensesame@driftwell.localhost:" + sandbox.port() + "/git/garden",
        mine());
    useHost("http://maya:opensesame@driftwell.localhost:" + sandbox.port());
    sandbox.freeze();
    Invocation invocation = dw({"update", "mine"});
    invocation.environment["DW_DEBUG"] = "1";
    Program update(invocation);
    update.waitUntil([&update] { return update.soFar().error.find("> git config") != std::string::npos; });
    update.signal(SIGINT);
    const Ending stopped = update.waitForEnd();
    sandbox.goOn();
    EXPECT_EQ(stopped.exitCode, 130);
    EXPECT_THAT(stopped.error, testing::Not(HasSubstr("opensesame")));
}

TEST_F(DwCollab, RunsNothingThatAFolderBrings) {
    const std::filesystem::path trace = home() / "ran";
    git("git config core.fsmonitor 'touch " + trace.string() + "'\n" + "git config filter.x.clean 'touch " +
            trace.string() + "; cat'\necho '* filter=x' > .gitattributes\n" + "printf '#!/bin/sh\\ntouch " +
            trace.string() +
            "\\n' > .git/hooks/pre-commit\n"
            "cp .git/hooks/pre-commit .git/hooks/post-merge; chmod +x .git/hooks/*",
        mine());
    write("index.html", "mine\n");
    std::filesystem::remove(trace);
    const Ending status = runDw({"status", "mine"});
    EXPECT_THAT(status.output, HasSubstr("state\tneeds attention: its git settings hold “core.fsmonitor”"));
    EXPECT_EQ(runDw({"update", "mine"}).exitCode, 1);
    EXPECT_EQ(runDw({"resolve", "mine", "--mine"}).exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(trace));
}

TEST_F(DwCollab, ThePlatformsRefusalOfAPushIsSaidInItsOwnWords) {
    getIntoConflict();
    std::filesystem::create_symlink("index.html", mine() / "link.html");
    const Ending ending = runDw({"resolve", "mine", "--mine"});
    EXPECT_EQ(ending.exitCode, 1);
    EXPECT_THAT(ending.error, HasSubstr("the site kept changing while publishing — try again"));
    EXPECT_EQ(sandbox.visit("garden").body, "theirs\n");
}

TEST_F(DwCollab, APlatformOutOfReachIsToldByTheExitCode) {
    useHost("http://127.0.0.1:9");
    setVariable("DW_TOKEN", "x");
    git("git remote set-url driftwell http://127.0.0.1:9/git/garden", mine());
    for (const char* command : {"status", "update"}) {
        EXPECT_EQ(runDw({command, "mine"}).exitCode, 5);
    }
    EXPECT_EQ(runDw({"clone", "garden", "copy"}).exitCode, 5);
}

} // namespace driftwell::tests
