#include "TemporaryFolder.h"

#include "core/AppError.h"
#include "core/Connection.h"
#include "core/Paths.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tarvik {
namespace {

// Arguments joined with "|", so a test still sees where each one ends.
std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& arg : args)
        text += (text.empty() ? "" : "|") + arg;
    return text;
}

const std::string fixedOptions =
    "-tt|-o|ConnectTimeout=15|-o|StrictHostKeyChecking=ask|-o|PermitLocalCommand=no|"
    "-o|ControlMaster=no|-o|ControlPath=none|";

Connection profile(ConnectionProtocol protocol, const std::string& host) {
    Connection c;
    c.protocolKind = protocol;
    c.host = host;
    return c;
}

TEST(SshArguments, WorkedExample) {
    Connection c = profile(ConnectionProtocol::SSH, "example.org");
    c.port = "2222";
    c.username = "ann";
    c.compression = true;
    c.forwards = {ForwardRule{Uuid::random(), ForwardKind::local, "8080:localhost:80"}};
    const auto args = c.sshArguments();
    EXPECT_EQ(args.size(), 29u);
    EXPECT_EQ(joined(args), fixedOptions + "-p|2222|-l|ann|-o|ForwardAgent=no|-o|Compression=yes|"
                                           "-o|ServerAliveInterval=30|-o|ServerAliveCountMax=3|"
                                           "-o|ExitOnForwardFailure=yes|-L|8080:localhost:80|--|example.org");
}

TEST(SshArguments, MinimalProfileHasTwentyOneArguments) {
    Connection c = profile(ConnectionProtocol::SSH, " h ");
    c.port = "";
    c.keepAlive = false;
    const auto args = c.sshArguments();
    EXPECT_EQ(args.size(), 21u);
    EXPECT_EQ(joined(args), fixedOptions + "-o|ForwardAgent=no|-o|Compression=no|-o|ServerAliveInterval=0|"
                                           "-o|ServerAliveCountMax=3|--|h");
}

TEST(SshArguments, KeyPasswordOnlyAndSeveralRules) {
    Connection c = profile(ConnectionProtocol::SSH, "h");
    c.port = "";
    c.identityFile = "~/.ssh/id_ed25519";
    c.agentForwarding = true;
    c.passwordOnly = true;
    c.forwards = {ForwardRule{Uuid::random(), ForwardKind::remote, "9000:localhost:9000"},
                  ForwardRule{Uuid::random(), ForwardKind::SOCKS, "1080"}};
    const std::string key = (homeDirectory() / ".ssh/id_ed25519").string();
    ASSERT_EQ(key.front(), '/');
    EXPECT_EQ(joined(c.sshArguments()),
              fixedOptions + "-i|" + key +
                  "|-o|IdentitiesOnly=yes|-o|ForwardAgent=yes|-o|Compression=no|-o|ServerAliveInterval=30|"
                  "-o|ServerAliveCountMax=3|-o|PubkeyAuthentication=no|"
                  "-o|PreferredAuthentications=keyboard-interactive,password|"
                  "-o|ExitOnForwardFailure=yes|-R|9000:localhost:9000|-D|1080|--|h");
}

TEST(SshArguments, InvalidProfileThrowsTheValidationMessage) {
    Connection c = profile(ConnectionProtocol::SSH, "-oProxyCommand=touch /tmp/x");
    try {
        c.sshArguments();
        FAIL() << "an option-like host must not reach the client";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Enter a host name, SSH alias or IP address without spaces or user@.");
    }
}

TEST(TildeExpansion, ExpandsOnlyALeadingTilde) {
    const std::string home = homeDirectory().string();
    const auto rootHome = homeDirectoryOf("root");
    ASSERT_TRUE(rootHome);
    EXPECT_EQ(expandTilde("~"), home);
    EXPECT_EQ(expandTilde("~/a/b"), (homeDirectory() / "a/b").string());
    EXPECT_EQ(expandTilde("~root/k"), (*rootHome / "k").string());
    EXPECT_EQ(expandTilde("~root"), rootHome->string());
    EXPECT_EQ(expandTilde("keys/id"), "keys/id");
    EXPECT_EQ(expandTilde("/a/~/b"), "/a/~/b");
    EXPECT_EQ(expandTilde("~no-such-user-xyz/k"), "~no-such-user-xyz/k");
    EXPECT_EQ(expandTilde(std::string("~root\0x/k", 9)), std::string("~root\0x/k", 9));
    EXPECT_EQ(expandTilde(""), "");
}

TEST(SkivArguments, PerConnectionType) {
    Connection serial = profile(ConnectionProtocol::serial, "/dev/cu.usbserial");
    serial.username = "ignored";
    serial.forwards = {ForwardRule{Uuid::random(), ForwardKind::local, "1:a:2"}};

    Connection telnet = profile(ConnectionProtocol::telnet, "bbs.example");
    telnet.port = "23";
    telnet.identityFile = "/k";
    telnet.compression = true;
    telnet.forwards = {ForwardRule{Uuid::random(), ForwardKind::SOCKS, "1080"}};

    Connection ssh = profile(ConnectionProtocol::SSH, "example.org");
    ssh.port = "";
    ssh.username = "ann";
    ssh.identityFile = "~/id";
    ssh.compression = true;

    Connection passwordOnly = ssh;
    passwordOnly.passwordOnly = true;
    passwordOnly.agentForwarding = true;
    passwordOnly.port = "2200";
    passwordOnly.forwards = {ForwardRule{Uuid::random(), ForwardKind::remote, "1:a:2"}};

    const std::string key = (homeDirectory() / "id").string();
    const std::pair<Connection, std::string> cases[] = {
        {serial, "-serial|-sercfg|9600,8,n,1,N|/dev/cu.usbserial"},
        {telnet, "-telnet|-P|23|bbs.example"},
        {profile(ConnectionProtocol::raw, "h"), "-raw|-P|22|h"},
        {profile(ConnectionProtocol::rlogin, "h"), "-rlogin|-P|22|h"},
        {ssh, "-ssh|-l|ann|-t|-no-antispoof|-no-sanitise-stdout|-no-sanitise-stderr|-a|-i|" + key +
                  "|-C|example.org"},
        {passwordOnly, "-ssh|-P|2200|-l|ann|-t|-no-antispoof|-no-sanitise-stdout|-no-sanitise-stderr|-A|-C|"
                       "-noagent|-R|1:a:2|example.org"},
    };
    for (const auto& [connection, expected] : cases)
        EXPECT_EQ(joined(connection.skivArguments()), expected);
}

TEST(SkivArguments, SshNeedsAUserName) {
    Connection c = profile(ConnectionProtocol::SSH, "h");
    try {
        c.skivArguments();
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "SSH username required");
    }
    c.username = "ann";
    c.host = "bad host";
    EXPECT_THROW(c.skivArguments(), AppError) << "validation comes before the user-name check";
}

TEST(NeedsOrvel, EngineChoice) {
    testing::TemporaryFolder folder;
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return (folder / name).string();
    };
    const std::string opk = write("plain-name", "Orvel-User-Key-File-3: ssh-ed25519\nEncryption: none\n");
    const std::string openssh = write("id_ed25519", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    const std::string shortFile = write("short", "Orvel-User-Key");
    const std::string fifo = (folder / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        ConnectionProtocol protocol;
        bool orvelEngine;
        std::string identityFile;
        bool expected;
    };
    using P = ConnectionProtocol;
    const Case cases[] = {
        {P::telnet, false, "", true},
        {P::serial, false, "", true},
        {P::SSH, false, "", false},
        {P::SSH, true, "", true},
        {P::SSH, false, "/nowhere/key.OPK", true}, // decided by the name, never opened
        {P::SSH, false, "/nowhere/key.op\u212A", true},
        {P::SSH, false, opk, true},
        {P::SSH, false, openssh, false},
        {P::SSH, false, shortFile, false},
        {P::SSH, false, "/nowhere/id", false},
        {P::SSH, false, folder.path().string(), false},
        {P::SSH, false, fifo, false}, // must answer without waiting for a writer
    };
    for (const auto& c : cases) {
        Connection profile;
        profile.protocolKind = c.protocol;
        profile.orvelEngine = c.orvelEngine;
        profile.identityFile = c.identityFile;
        EXPECT_EQ(profile.needsOrvel(), c.expected) << c.identityFile;
    }
}

} // namespace
} // namespace tarvik
