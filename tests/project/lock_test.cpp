// The lock file of an open project: its text, who counts as alive, exclusive
// creation, take-over of dead holders, and the project session's questions
// (read-only opening, breaking a lock, saving, saving under another name).
#include "appcore/appstate.h"
#include "appcore/prompt.h"
#include "appcore/settings.h"
#include "catalogue/feldpos.h"
#include "common/testutil.h"
#include "platform/fsname.h"
#include "platform/fsutil.h"
#include "platform/procinfo.h"
#include "project/fixture.h"
#include "project/lock_fixture.h"
#include "project/projectfile.h"
#include "project/projectlock.h"
#include "project/projectops.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <thread>

using namespace plavoro;
using namespace plavoro::test;

namespace {

// Builds a lock owner for user MEIER on the given computer. Passing "BUERO2" gives a holder this
// machine cannot look up, which JudgeHolder reports as Unknown.
LockOwner Me(const std::string& computer = "BUERO1") {
    return CurrentLockOwner("MEIER", computer, kLockProgram);
}

// Answers questions in the given order (then No) and keeps every message.
class ScriptedPrompter : public Prompter {
public:
    explicit ScriptedPrompter(std::deque<Answer> answers = {}) : answers_(std::move(answers)) {}
    // Ok-only notices are answered Ok without using up a scripted answer, so a script lists
    // answers for real questions only. When the script runs out, every question gets No, which
    // refuses whatever was asked.
    Answer Ask(const Message& m) override {
        asked.push_back(m);
        if (m.buttons == Buttons::Ok)
            return Answer::Ok;
        if (answers_.empty())
            return Answer::No;
        Answer a = answers_.front();
        answers_.pop_front();
        return a;
    }
    // Every message in the order asked, notices included. Tests read back() for the latest one.
    std::vector<Message> asked;

private:
    std::deque<Answer> answers_;
};

// An installation with one saved project "Müßig.PRJ" in its project folder.
struct Office {
    FormFolder ff;
    TempDir dir;
    // Built from dir.path(), so it must stay declared after dir, because members are initialized
    // in declaration order.
    SettingsStore store{dir.path() + "/", "BUERO1", "MEIER"};
    std::string file;
    Office() {
        ff.AddSet("9.80");
        AppState& app = App();
        // App() is shared state. Assigning a fresh AppState clears whatever an earlier test left
        // in it before the folders are pointed at this test's temp dir.
        app = AppState();
        app.programFolder = dir.path() + "/";
        app.projectFolder = dir.path() + "/";
        app.formFolder = ff.root();
        app.formSetFolder = ff.current();
        app.user = "MEIER";
        app.computer = "BUERO1";
        auto p = NewProjekt(app.projectFolder);
        p->name = "M\xFC\xDFig";
        p->land = "BAY";
        p->formSetFolder = ff.current();
        p->katalog.Load(p->formSetFolder, "BAY");
        p->AddPendingForm(0, 99, 2);
        p->SyncForms(ScanSource(p->formSetFolder, p->land, nullptr));
        // The project file has to exist on disk before any session can open or lock it.
        EXPECT_TRUE(SaveProjekt(*p));
        file = p->FullPath();
    }
    std::string lockFile() const { return LockFilePath(file); }
};

// Puts a lock in place as if another holder had written it, without going through
// AcquireProjectLock. An ASSERT failure here ends only this helper, not the calling test.
void WriteForeignLock(const std::string& projectFile, LockOwner o) {
    ASSERT_TRUE(WriteFileAtomic(LockFilePath(projectFile), FormatLockFile(o)));
}

} // namespace

TEST(LockFile, NameIsHiddenBesideTheProject) {
    TempDir d;
    std::string f = d.write("M\xC3\xBCller.PRJ", "x");
    // The lock sits in the project's own folder: a leading dot plus the file name plus ".lock".
    EXPECT_EQ(LockFilePath(f), d.path() + "/.M\xC3\xBCller.PRJ.lock");
    // Reached through a link, the lock still lies beside the file itself.
    TempDir other;
    // The link lives in a different folder, so deriving the lock name from the path alone would
    // give other/.Link.PRJ.lock. Equality requires the link to be resolved to the real file.
    ASSERT_EQ(::symlink(f.c_str(), other.file("Link.PRJ").c_str()), 0);
    EXPECT_EQ(LockFilePath(other.file("Link.PRJ")), LockFilePath(f));
    // So is a file not written yet in a folder reached through a link.
    ASSERT_EQ(::symlink(d.path().c_str(), other.file("Ordner").c_str()), 0);
    // Neu.PRJ does not exist, so only the linked folder can be resolved; the lock must still land
    // in d.
    EXPECT_EQ(LockFilePath(other.file("Ordner/Neu.PRJ")), LockFilePath(d.file("Neu.PRJ")));
}

TEST(LockFile, TextRoundTripsAndToleratesGarbage) {
    LockOwner o = Me();
    o.user = "M\xDCLLER \xDF";
    // Non-ASCII bytes in the user name must survive formatting and parsing unchanged.
    EXPECT_EQ(ParseLockFile(FormatLockFile(o)), o);

    // A name with line breaks cannot forge another line.
    LockOwner evil = o;
    // If the user name were written out verbatim, the embedded lines would override pid and
    // computer on parsing; the checks require the original values.
    evil.user = "X\npid=1\ncomputer=ELSEWHERE";
    LockOwner back = ParseLockFile(FormatLockFile(evil));
    EXPECT_EQ(back.computer, o.computer);
    EXPECT_EQ(back.pid, o.pid);

    // Parsing never fails. Lines without a key, and unknown keys, are skipped. A negative pid,
    // "12x" and overflowing numbers all read as 0. " B " keeps its leading blank but not the
    // trailing one, CR before LF is dropped, and a user name is cut to 64 bytes. Anonymous() is
    // expected true just in the rows where neither user nor pid survives.
    struct Case {
        std::string text;
        std::string user;
        long pid;
        unsigned long long start;
        bool anonymous;
    } cases[] = {
        {"", "", 0, 0, true},
        {"\x00\xFF\xFE garbage\n==\n=\n", "", 0, 0, true},
        {"user=A\r\npid=12\r\nstart=99\r\n", "A", 12, 99, false},
        {"pid=-4\nstart=12x\nuser= B \n", " B", 0, 0, false},
        {"pid=99999999999999\nstart=999999999999999999999\n", "", 0, 0, true},
        {"user=" + std::string(5000, 'u') + "\npid=7\n", std::string(64, 'u'), 0, 0, false},
        {"foo=bar\nuser=C\n[section]\npid=3", "C", 3, 0, false},
    };
    for (const Case& c : cases) {
        LockOwner r = ParseLockFile(c.text);
        // The message shows at most 40 characters of the input, which keeps the 5000-character
        // case readable.
        EXPECT_EQ(r.user, c.user) << c.text.substr(0, 40);
        EXPECT_EQ(r.pid, c.pid) << c.text.substr(0, 40);
        EXPECT_EQ(r.start, c.start) << c.text.substr(0, 40);
        EXPECT_EQ(r.Anonymous(), c.anonymous) << c.text.substr(0, 40);
    }
}

TEST(LockFile, StartTimeFromStatSurvivesOddCommandNames) {
    // After the closing paren, the state S is field 3 and the numbers 1 to 18 are fields 4 to 21,
    // so 123456 is field 22, the start time.
    std::string tail = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 123456 19 20";
    EXPECT_EQ(StartTicksFromStat("42 (sleep)" + tail), 123456u);
    // Command names may contain parentheses. The 123456 result requires fields to be counted from
    // the last ')'.
    EXPECT_EQ(StartTicksFromStat("42 (a) b (c) d)" + tail), 123456u);
    // Too few fields and a missing paren both give 0, the value for an unknown start.
    EXPECT_EQ(StartTicksFromStat("42 (x) S 1 2"), 0u);
    EXPECT_EQ(StartTicksFromStat("no paren"), 0u);
    // This process must always yield a start time, or reused ids could not be told apart.
    EXPECT_NE(ProcessStartTicks(::getpid()), 0u);
}

TEST(LockFile, JudgesHolders) {
    Sleeper live;
    Sleeper gone;
    // gone has been killed and reaped, so its pid names no running process.
    gone.Kill();
    const LockOwner self = Me();
    LockOwner alive = self;
    alive.pid = live.pid;
    alive.start = ProcessStartTicks(live.pid);
    // Without a start time, the reused case below would not differ from the live one.
    ASSERT_NE(alive.start, 0u);

    struct Case {
        const char* what;
        LockOwner holder;
        LockHolder expected;
    };
    std::vector<Case> cases;
    cases.push_back({"a running process", alive, LockHolder::Alive});
    LockOwner reused = alive;
    reused.start += 1;
    // Same pid but a different start time means the id now belongs to some other process, so the
    // holder counts as Dead.
    cases.push_back({"its id reused by another process", reused, LockHolder::Dead});
    LockOwner dead = alive;
    dead.pid = gone.pid;
    cases.push_back({"a process that ended", dead, LockHolder::Dead});
    LockOwner rebooted = alive;
    rebooted.boot = "before-the-last-boot";
    // A boot field that differs from the current boot makes the recorded pid meaningless, so Dead.
    cases.push_back({"a process from before the boot", rebooted, LockHolder::Dead});
    LockOwner elsewhere = alive;
    elsewhere.computer = "BUERO2";
    // A process on another computer cannot be looked up from here, so its state is Unknown rather
    // than Dead.
    cases.push_back({"another computer", elsewhere, LockHolder::Unknown});
    cases.push_back({"a file naming nobody", LockOwner{}, LockHolder::Unknown});
    LockOwner noStart = alive;
    noStart.start = 0;
    // With no start time recorded, only the pid is checked, and a running pid counts as Alive.
    cases.push_back({"a running process, start unknown", noStart, LockHolder::Alive});
    for (const Case& c : cases)
        EXPECT_EQ(JudgeHolder(c.holder, self), c.expected) << c.what;
}

TEST(LockFile, OfManyAtOnceExactlyOneWins) {
    TempDir d;
    std::string f = d.write("Haus.PRJ", "x");
    for (int round = 0; round < 20; ++round) {
        constexpr int kThreads = 8;
        std::vector<LockAttempt> results(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back(
                [&, i] { results[static_cast<size_t>(i)] = AcquireProjectLock(f, Me()); });
        for (auto& t : threads)
            t.join();
        int taken = 0;
        std::string winner;
        for (const LockAttempt& a : results) {
            if (a.result == LockAttempt::Taken) {
                ++taken;
                // The token tells attempts of one process apart. Every Held result must name the
                // winner's token.
                winner = a.lock->owner().token;
            } else {
                EXPECT_EQ(a.result, LockAttempt::Held);
                // The losers see a holder in this very process, which is running, hence Alive.
                EXPECT_EQ(a.state, LockHolder::Alive);
            }
        }
        ASSERT_EQ(taken, 1);
        for (const LockAttempt& a : results) {
            if (a.result == LockAttempt::Held) {
                EXPECT_EQ(a.holder.token, winner);
            }
        }
        // Destroying the LockAttempts releases the winner's lock, so no lock file is left before
        // the next round.
        results.clear(); // the winner lets go
        EXPECT_FALSE(FileExists(LockFilePath(f)));
    }
    // Nothing of the attempts stays behind but the project.
    EXPECT_EQ(ReadAll(f), "x");
    // Only the project remains, so losing attempts leave no temporary files behind.
    std::vector<DirEntry> left = ListDir(d.path());
    EXPECT_EQ(left.size(), 1u);
}

TEST(LockFile, DeadHoldersAreTakenOverOthersAreNot) {
    TempDir d;
    std::string f = d.write("Haus.PRJ", "x");
    Sleeper gone;
    gone.Kill();
    LockOwner dead = Me();
    dead.pid = gone.pid;
    dead.token = "dead";
    WriteForeignLock(f, dead);
    // The dead holder's pid has been reaped, so its lock is replaced without force and tookOver is
    // set.
    LockAttempt a = AcquireProjectLock(f, Me());
    ASSERT_EQ(a.result, LockAttempt::Taken);
    EXPECT_TRUE(a.tookOver);
    EXPECT_EQ(ReadProjectLock(f)->token, a.lock->owner().token);
    // Releases the lock so the next part starts with no lock file.
    a.lock.reset();

    LockOwner far = Me("BUERO2");
    far.token = "far";
    WriteForeignLock(f, far);
    // Without the third argument, a lock from another computer is reported Held with state Unknown
    // and is left in place.
    LockAttempt b = AcquireProjectLock(f, Me());
    EXPECT_EQ(b.result, LockAttempt::Held);
    EXPECT_EQ(b.state, LockHolder::Unknown);
    EXPECT_EQ(b.holder.computer, "BUERO2");
    // Broken on purpose, it becomes ours.
    LockAttempt c = AcquireProjectLock(f, Me(), true);
    ASSERT_EQ(c.result, LockAttempt::Taken);
    EXPECT_EQ(ReadProjectLock(f)->token, c.lock->owner().token);
}

TEST(LockFile, ReleaseAndCheckRespectANewHolder) {
    TempDir d;
    std::string f = d.write("Haus.PRJ", "x");
    LockAttempt a = AcquireProjectLock(f, Me());
    ASSERT_EQ(a.result, LockAttempt::Taken);
    // Removed by hand: the holder writes it again.
    ASSERT_EQ(::unlink(LockFilePath(f).c_str()), 0);
    // Check returns nothing while the lock still names this holder, and rewrites the file if it is
    // missing.
    EXPECT_FALSE(a.lock->Check());
    EXPECT_EQ(ReadProjectLock(f)->token, a.lock->owner().token);
    // Broken by somebody else: Check names the new holder, release leaves it.
    LockAttempt b = AcquireProjectLock(f, Me("BUERO2"), true);
    ASSERT_EQ(b.result, LockAttempt::Taken);
    // Once another owner has broken the lock, Check returns that owner.
    auto other = a.lock->Check();
    ASSERT_TRUE(other);
    EXPECT_EQ(other->computer, "BUERO2");
    // Release leaves a file that names a different token; only b's own release removes it.
    a.lock->Release();
    EXPECT_EQ(ReadProjectLock(f)->token, b.lock->owner().token);
    b.lock.reset();
    EXPECT_FALSE(FileExists(LockFilePath(f)));
}

TEST(LockFile, NoLockWhereNothingCanBeWritten) {
    TempDir d;
    std::string f = d.write("ro/Haus.PRJ", "x");
    // With the folder read-only no lock can be created. AsUnprivileged is needed because root
    // ignores mode bits.
    ASSERT_EQ(::chmod((d.path() + "/ro").c_str(), 0555), 0);
    {
        AsUnprivileged user;
        LockAttempt a = AcquireProjectLock(f, Me());
        EXPECT_EQ(a.result, LockAttempt::NoLock);
        // NoLock comes with an error text that can be shown to the user.
        EXPECT_FALSE(a.error.empty());
    }
    ::chmod((d.path() + "/ro").c_str(), 0755);
}

TEST(ProjectSessionLock, SecondOpenerIsAskedAndMayOpenReadOnly) {
    Office o;
    ScriptedPrompter p1;
    ProjectSession first(App(), o.store, p1);
    ASSERT_TRUE(first.OpenProject(o.file));
    EXPECT_FALSE(first.readOnly());
    ASSERT_TRUE(FileExists(o.lockFile()));
    // The first opener takes the lock without being asked anything.
    EXPECT_TRUE(p1.asked.empty());

    // No: nothing opens, and a running holder's lock is not offered for breaking.
    ScriptedPrompter no({Answer::No});
    ProjectSession refused(App(), o.store, no);
    EXPECT_FALSE(refused.OpenProject(o.file));
    EXPECT_FALSE(refused.isOpen());
    // Exactly one question is asked: a holder found Alive is never offered for breaking.
    ASSERT_EQ(no.asked.size(), 1u);
    const Message& q = no.asked[0];
    EXPECT_EQ(q.caption, "A C H T U N G !");
    EXPECT_EQ(q.buttons, Buttons::YesNo);
    // The question names the holder's user and computer, plus the since value read back from the
    // lock file.
    EXPECT_EQ(q.text, "Das Projekt wird bereits von MEIER auf BUERO1 bearbeitet (seit " +
                          ReadProjectLock(o.file)->since + ").\n\nSchreibgesch\xFCtzt \xF6" +
                          "ffnen?");

    // Yes: read-only; saving is refused and the file stays as it was.
    ScriptedPrompter yes({Answer::Yes});
    ProjectSession second(App(), o.store, yes);
    ASSERT_TRUE(second.OpenProject(o.file));
    EXPECT_TRUE(second.readOnly());
    const std::string before = ReadAll(o.file);
    second.project()->SetStammValue(1, "zweiter");
    // Saving read-only is refused with kReadOnlySave. The file and the first session's lock stay
    // untouched.
    EXPECT_FALSE(second.SaveProject());
    EXPECT_EQ(yes.asked.back().text, opsmsg::kReadOnlySave);
    EXPECT_EQ(ReadAll(o.file), before);
    EXPECT_EQ(ReadProjectLock(o.file)->token, first.lock()->owner().token);

    // Saved under another name, the new file is locked by the second session
    // and the project is writable again; the first keeps its lock.
    const std::string copy = o.dir.file("Kopie.PRJ");
    // Saving under a free name locks the new file for this session, and holding that lock clears
    // read-only.
    ASSERT_TRUE(second.SaveProjectAs(copy));
    EXPECT_FALSE(second.readOnly());
    ASSERT_TRUE(second.lock());
    EXPECT_EQ(ReadProjectLock(copy)->token, second.lock()->owner().token);
    EXPECT_EQ(ReadProjectLock(o.file)->token, first.lock()->owner().token);
    second.project()->SetStammValue(1, "dritter");
    EXPECT_TRUE(second.SaveProject());

    // The first cannot save over the copy the second holds.
    EXPECT_FALSE(first.SaveProjectAs(copy));
    EXPECT_NE(p1.asked.back().text.find("bereits von MEIER auf BUERO1"), std::string::npos);
    EXPECT_EQ(first.project()->FullPath(), o.file);
    // Under a new name of its own, the first lets go of the old file's lock.
    const std::string moved = o.dir.file("Neu.PRJ");
    ASSERT_TRUE(first.SaveProjectAs(moved));
    // Moving to a name of its own releases the lock on the file left behind.
    EXPECT_FALSE(FileExists(o.lockFile()));
    EXPECT_EQ(ReadProjectLock(moved)->token, first.lock()->owner().token);

    first.CloseProject();
    EXPECT_FALSE(FileExists(LockFilePath(moved)));
    second.CloseProject();
    EXPECT_FALSE(FileExists(LockFilePath(copy)));
}

TEST(ProjectSessionLock, ReadOnlyBecomesWritableOnlyWhenNothingChanged) {
    // Runs once with a holder that saved before closing and once with one that did not.
    for (bool holderSaves : {false, true}) {
        Office o;
        ScriptedPrompter p1, p2({Answer::Yes});
        ProjectSession first(App(), o.store, p1), second(App(), o.store, p2);
        ASSERT_TRUE(first.OpenProject(o.file));
        ASSERT_TRUE(second.OpenProject(o.file));
        ASSERT_TRUE(second.readOnly());
        if (holderSaves) {
            first.project()->SetStammValue(2, "erster");
            ASSERT_TRUE(first.SaveProject());
        }
        // Closing releases the holder's lock, so the read-only session's save can try to take it.
        first.CloseProject();
        second.project()->SetStammValue(1, "zweiter");
        // Once the holder has gone, a save goes through unless the file changed
        // since it was read: then it would throw away the holder's work.
        EXPECT_EQ(second.SaveProject(), !holderSaves) << holderSaves;
        EXPECT_EQ(second.readOnly(), holderSaves);
        // A lock file is left only when the save went through; a refused save takes no lock.
        EXPECT_EQ(FileExists(o.lockFile()), !holderSaves);
    }
}

TEST(ProjectSessionLock, ForeignComputerLockMayBeBrokenAfterSecondQuestion) {
    Office o;
    LockOwner far = Me("BUERO2");
    far.user = "SCHULZ";
    far.since = "01.02.2026 08:15";
    // The since value written here is what the questions quote.
    WriteForeignLock(o.file, far);

    // The first No declines read-only opening. The second question offers to break a lock held on
    // another computer, and No leaves that lock in place.
    ScriptedPrompter noNo({Answer::No, Answer::No});
    ProjectSession s1(App(), o.store, noNo);
    EXPECT_FALSE(s1.OpenProject(o.file));
    ASSERT_EQ(noNo.asked.size(), 2u);
    EXPECT_EQ(noNo.asked[0].text.substr(0, 68),
              "Das Projekt wird bereits von SCHULZ auf BUERO2 bearbeitet (seit 01.0");
    EXPECT_EQ(noNo.asked[1].text.substr(0, 56),
              "Die Sperre von SCHULZ auf BUERO2 (seit 01.02.2026 08:15)");
    EXPECT_EQ(ReadProjectLock(o.file)->user, "SCHULZ");

    ScriptedPrompter noYes({Answer::No, Answer::Yes});
    ProjectSession s2(App(), o.store, noYes);
    // No to read-only and Yes to breaking opens the project writable under this session's own
    // lock.
    ASSERT_TRUE(s2.OpenProject(o.file));
    EXPECT_FALSE(s2.readOnly());
    EXPECT_EQ(ReadProjectLock(o.file)->token, s2.lock()->owner().token);
}

TEST(ProjectSessionLock, OwnCrashedLockIsTakenOverSilently) {
    Office o;
    Sleeper gone;
    gone.Kill();
    LockOwner crashed = Me();
    crashed.pid = gone.pid;
    // Same user and computer as this session, but a dead pid, so it is taken over without asking.
    WriteForeignLock(o.file, crashed);
    ScriptedPrompter p;
    ProjectSession s(App(), o.store, p);
    ASSERT_TRUE(s.OpenProject(o.file));
    EXPECT_TRUE(p.asked.empty());
    EXPECT_FALSE(s.readOnly());
    EXPECT_EQ(ReadProjectLock(o.file)->pid, ::getpid());
    // Opening the open project again keeps the one lock.
    ASSERT_TRUE(s.OpenProject(o.file));
    EXPECT_TRUE(p.asked.empty());
    ASSERT_TRUE(FileExists(o.lockFile()));
}

TEST(ProjectSessionLock, BrokenLockStopsTheNextSave) {
    Office o;
    ScriptedPrompter p;
    ProjectSession s(App(), o.store, p);
    ASSERT_TRUE(s.OpenProject(o.file));
    LockOwner far = Me("BUERO2");
    // Another owner forcibly takes the lock while this session still has the project open.
    LockAttempt other = AcquireProjectLock(o.file, far, true);
    ASSERT_EQ(other.result, LockAttempt::Taken);
    const std::string before = ReadAll(o.file);
    s.project()->SetStammValue(1, "verloren?");
    // The save sees the lock is no longer ours: it writes nothing, reports who broke it and
    // switches to read-only.
    EXPECT_FALSE(s.SaveProject());
    EXPECT_EQ(ReadAll(o.file), before);
    ASSERT_FALSE(p.asked.empty());
    EXPECT_EQ(p.asked.back().text.substr(0, 47), "Die Sperre des Projekts wurde von MEIER auf BUE");
    EXPECT_TRUE(s.readOnly());
    s.CloseProject();
    // The other holder's lock stays.
    EXPECT_EQ(ReadProjectLock(o.file)->token, other.lock->owner().token);
}

TEST(ProjectSessionLock, NewProjectDoesNotReplaceAnOpenOne) {
    Office o;
    ScriptedPrompter p1;
    ProjectSession holder(App(), o.store, p1);
    ASSERT_TRUE(holder.OpenProject(o.file));
    const std::string before = ReadAll(o.file);
    ScriptedPrompter p2({Answer::Yes});
    ProjectSession s(App(), o.store, p2);
    NewProjectArgs a;
    a.name = "M\xFC\xDFig";
    a.stateCode = "BAY";
    a.stateTemplate = kTemplateNone;
    a.generalTemplate = kTemplateNone;
    // Even with Yes scripted for the first question, creating a project over the locked file is
    // refused and the file stays byte for byte the same.
    EXPECT_FALSE(s.NewProject(a));
    EXPECT_EQ(ReadAll(o.file), before);
    EXPECT_NE(p2.asked.back().text.find("kann nicht ersetzt"), std::string::npos);
}
