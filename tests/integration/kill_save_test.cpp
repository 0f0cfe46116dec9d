// Saving survives being killed: "plavoro-cli set" and "resave" on a project
// with many forms are killed (SIGKILL) at random moments. After every kill the
// project still loads and holds the values of the last command that finished
// (or of the killed one, when its rename was done before the kill), and the
// next save that finishes leaves no temporary file behind.
#include "appcore/prompt.h"
#include "catalogue/feldpos.h"
#include "common/testutil.h"
#include "platform/fsutil.h"
#include "project/fixture.h"
#include "project/projectfile.h"
#include "project/projekt.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <thread>

extern char** environ;

namespace plavoro::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kForms = 60;
constexpr int kTrials = 200;
constexpr int kStamm = 5;

// Starts the tool with its output thrown away; -1 when it cannot start.
pid_t Start(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string cli = CliPath();
    argv.push_back(cli.data());
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, cli.c_str(), &fa, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Waits for the process; true when it ended by itself with exit code 0.
bool Finished(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> Temporaries(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name).find(".tmp") != std::string::npos)
                out.emplace_back(e->d_name);
        ::closedir(d);
    }
    return out;
}

// Whether the process has a temporary in the folder, i.e. is writing its save.
bool WritingNow(const std::string& dir, pid_t pid) {
    std::string mark = ".tmp" + std::to_string(pid);
    for (const std::string& t : Temporaries(dir))
        if (t.find(mark) != std::string::npos)
            return true;
    return false;
}

// Whether the process has ended, without reaping it.
bool Ended(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// The values a completed command leaves: master datum 5 and field 1 of page 2
// of every form (CP1252 bytes).
struct Values {
    std::string stamm;
    std::map<int, std::string> fields;
    bool operator==(const Values&) const = default;
};

struct Project {
    FormFolder ff;
    TempDir dir, scratch;
    std::string file;

    Project() {
        ff.AddSet("9.80");
        auto p = NewProjekt(dir.path() + "/");
        p->name = "Gross";
        p->land = "BAY";
        p->formSetFolder = ff.current();
        p->katalog.Load(p->formSetFolder, "BAY");
        p->erstellt = "01.02.2025 10:11";
        p->kennung = "000001700000000000";
        for (int i = 0; i < kForms; ++i)
            p->AddPendingForm(0, 12);
        p->SyncForms(ScanSource(p->formSetFolder, p->land, nullptr));
        // Every field of every page carries a long value, so a save writes
        // a file of some size and takes a while.
        for (int f = 0; f < p->formCount(); ++f)
            for (int pg = 1; pg <= 3; ++pg)
                for (int i = 0; i < 7; ++i)
                    p->SetFieldValue(f, pg, i, std::string(200, static_cast<char>('a' + i)));
        p->SetFieldValue(0, 2, 0, "anfang");
        p->SetStammValue(kStamm, "anfang");
        if (!SaveProjekt(*p))
            throw std::runtime_error("cannot save the project");
        file = p->FullPath();
    }

    // The values as read now; nullopt when the file does not load. A copy is
    // read: opening the project in its folder would sweep what a kill left,
    // and the next save of the tool is to do that.
    std::optional<Values> Read() const {
        auto bytes = ReadFileBytes(file);
        if (!bytes || !WriteFileAtomic(scratch.file("Gross.PRJ"), *bytes))
            return std::nullopt;
        Projekt q;
        FixedPrompter pr;
        q.prompter = &pr;
        LoadOptions opt;
        opt.formFolder = ff.root();
        if (!LoadProjekt(q, scratch.file("Gross.PRJ"), opt) || q.formCount() != kForms)
            return std::nullopt;
        Values v;
        v.stamm = q.StammValue(kStamm);
        for (int f = 0; f < kForms; ++f)
            v.fields[f] = q.FieldValue(f, 2, 0);
        return v;
    }
};

TEST(KillDuringSave, TheProjectAlwaysLoadsWithTheLastCompletedValues) {
    Project pr;
    auto first = pr.Read();
    ASSERT_TRUE(first);
    Values last = *first;
    const std::string home = pr.ff.dir.path();
    const std::string file = pr.file;

    // How long each command takes here: the kills fall within that time.
    auto timed = [&](const std::vector<std::string>& args) {
        auto t0 = Clock::now();
        pid_t pid = Start(args);
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(Finished(pid));
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);
    };
    auto setDuration = timed({"--home", home, "set", file, "--stamm", "5", "anfang"});
    auto resaveDuration = timed({"--home", home, "resave", file});
    ASSERT_EQ(pr.Read(), last);

    std::mt19937 rng(4711);
    int killed = 0, completed = 0, litter = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        // The command and the values it would leave.
        Values next = last;
        std::vector<std::string> args = {"--home", home};
        auto duration = resaveDuration;
        int kind = static_cast<int>(rng() % 3);
        std::string value = "Wert \xC3\xBC\xC3\x9F " + std::to_string(trial);
        std::string stored = "Wert \xFC\xDF " + std::to_string(trial);
        if (kind == 0) {
            args.insert(args.end(), {"set", file, "--stamm", std::to_string(kStamm), value});
            next.stamm = stored;
            duration = setDuration;
        } else if (kind == 1) {
            int form = static_cast<int>(rng() % kForms);
            args.insert(args.end(), {"set", file, "--form", std::to_string(form), "--page", "2",
                                     "--index", "1", value});
            next.fields[form] = stored;
            duration = setDuration;
        } else {
            args.insert(args.end(), {"resave", file});
        }
        auto delay = std::chrono::microseconds(
            static_cast<long>(rng() % static_cast<unsigned long>(duration.count() * 15 / 10 + 1)));
        pid_t pid = Start(args);
        ASSERT_GT(pid, 0);
        if (trial % 10 == 9) {
            // Every tenth command runs to its end: its save must sweep what
            // the killed ones before it left.
        } else if (trial % 2) {
            std::this_thread::sleep_for(delay);
        } else {
            // The save itself is a small part of a run: every other trial
            // waits for its temporary to appear and kills within the write.
            auto until = Clock::now() + std::chrono::seconds(20);
            while (!WritingNow(pr.dir.path(), pid) && !Ended(pid) && Clock::now() < until)
                std::this_thread::yield();
            if (rng() % 2)
                std::this_thread::sleep_for(std::chrono::microseconds(rng() % 300));
        }
        if (trial % 10 != 9)
            ::kill(pid, SIGKILL);
        bool done = Finished(pid);
        if (!done && WritingNow(pr.dir.path(), pid))
            ++litter; // killed while writing

        auto now = pr.Read();
        ASSERT_TRUE(now) << "trial " << trial << ": the project no longer loads";
        if (done) {
            ++completed;
            ASSERT_EQ(*now, next) << "trial " << trial;
            // A finished save leaves nothing, and sweeps what killed ones left.
            EXPECT_EQ(Temporaries(pr.dir.path()), std::vector<std::string>{}) << "trial " << trial;
        } else {
            ++killed;
            // Killed before or after its rename: the old values or the new ones.
            ASSERT_TRUE(*now == last || *now == next) << "trial " << trial;
        }
        last = *now;
    }
    EXPECT_GT(killed, kTrials / 2);
    EXPECT_GE(completed, kTrials / 10);

    // The next save that finishes removes whatever the kills left behind.
    timed({"--home", home, "resave", file});
    EXPECT_EQ(Temporaries(pr.dir.path()), std::vector<std::string>{});
    EXPECT_EQ(pr.Read(), last);
    RecordProperty("killed", killed);
    RecordProperty("completed", completed);
    RecordProperty("killedWhileWriting", litter);
}

} // namespace
} // namespace plavoro::test
