/*
 * Checks FindTextInStrings and FindTextReplaceInStrings over in-memory texts passed through three
 * parallel option vectors: texts, tags and locations. execute searches each text in queued
 * operations, gathers the results by tag, calls the delegate once, and then releases the options
 * and their texts while keeping the locations. Other tests stop a run by a cancel notification, by
 * cancel(), by cancelling its thread, or by destroying it, and check that a runaway regex does not
 * hold it up. FileTextInProject is checked to hold its file list without searching.
 */
#include "base/find/FileTextInProject.h"
#include "base/find/FileTextInStringsOperation.h"
#include "base/find/FindTextError.h"
#include "base/find/FindTextInStrings.h"
#include "base/find/FindTextReplaceInStrings.h"

#include "platform/NotificationCenter.h"
#include "platform/Thread.h"

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

std::shared_ptr<FindTextOptions> optionsOver(std::u16string find, std::vector<std::u16string> texts,
                                             std::vector<FindTextTag> ids)
{
    // Locations are "file0", "file1", and so on, one per text, while the tags are given separately
    // so that tests can make the counts differ.
    auto options = FindTextOptions::instanceWithString(std::move(find));
    for (size_t i = 0; i < texts.size(); ++i)
        options->sourceURLs.push_back("file" + std::to_string(i));
    options->sourceObjects = std::move(texts);
    options->sourceObjectsId = std::move(ids);
    return options;
}

// Counts each kind of callback and records the calling thread and whether the run was already
// cancelled. onReplace lets a test act while the run still holds its texts.
struct RecordingDelegate : IFindTextBase {
    int finds = 0;
    int replaces = 0;
    std::thread::id calledOn;
    bool cancelledWhenTold = false;
    std::function<void(FindTextReplaceInStrings&)> onReplace;

    void onFinishFindText(FindTextInStrings& run) override
    {
        ++finds;
        calledOn = std::this_thread::get_id();
        cancelledWhenTold = run.isCancelled();
    }
    void onFinishFindReplaceText(FindTextReplaceInStrings& run) override
    {
        ++replaces;
        if (onReplace)
            onReplace(run);
    }
};

// Waits for the thread to end, at most `limit`; true when it did.
bool endsWithin(platform::Thread& thread, std::chrono::milliseconds limit)
{
    // Polls every 5 ms until the thread finishes or the limit passes.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!thread.isFinished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    return thread.isFinished();
}

// A run that can neither finish nor be stopped by anything but a cancel:
// ICU backtracks through every split of the a's.
std::shared_ptr<FindTextOptions> runawayOptions()
{
    auto options = optionsOver(u"(a+)+$", {std::u16string(40, u'a') + u"b"}, {int64_t{1}});
    options->isRegex = true;
    options->regexTimeLimit = 0;
    return options;
}

void waitUntilSearching(FindTextBase& run)
{
    // The queue holds an operation only once execute has started one, so this blocks until the
    // search is under way.
    while (run.queue().operationCount() == 0)
        std::this_thread::sleep_for(1ms);
    // Give the queued search time to enter the match.
    std::this_thread::sleep_for(50ms);
}

} // namespace

TEST(FindTextInStrings, KeepsHitsByTagAndEveryLocation)
{
    // Only "foo", tagged 0, contains "o", at 1 and 2.
    auto options = optionsOver(u"o", {u"abc", u"foo", u"xyz"}, {int64_t{7}, int64_t{0}, int64_t{9}});
    RecordingDelegate delegate;
    FindTextInStrings run(options, &delegate);
    run.execute();

    const FindTextTag second{int64_t{0}};
    EXPECT_EQ(run.resultsObjects(), std::vector<FindTextTag>{second});
    ASSERT_EQ(run.tagResults().size(), 1u);
    EXPECT_EQ(run.tagResults().at(second).size(), 2u);
    EXPECT_EQ(run.findResultNumber(), 2u);
    // The tag-to-location map covers every text, including those without hits: tag 9 maps to
    // "file2".
    EXPECT_EQ(run.tagSource().size(), 3u);
    EXPECT_EQ(run.tagSource().at(FindTextTag{int64_t{9}}), "file2");
    ASSERT_NE(run.firstFindResult(), nullptr);
    EXPECT_EQ(run.firstFindResult()->front().range(), (FindRange{1, 1}));
    EXPECT_FALSE(run.error().has_value());

    EXPECT_EQ(delegate.finds, 1);
    // The delegate runs on the thread that called execute, not on a queue thread.
    EXPECT_EQ(delegate.calledOn, std::this_thread::get_id());
    EXPECT_FALSE(delegate.cancelledWhenTold);
    // After execute the run drops its options and clears the texts and tags, but the locations
    // stay.
    EXPECT_EQ(run.findTextOptions(), nullptr);
    EXPECT_TRUE(options->sourceObjects.empty() && options->sourceObjectsId.empty());
    EXPECT_EQ(options->sourceURLs.size(), 3u);
}

TEST(FindTextInStrings, DistinctIdentifiersNeverShareResults)
{
    std::vector<std::u16string> texts;
    std::vector<FindTextTag> ids;
    for (int i = 0; i < 1000; ++i) {
        // Each text starts with "x ", so "needle" is always at {2, 6}; the trailing y's only make
        // the texts differ.
        texts.push_back(u"x needle " + std::u16string(static_cast<size_t>(i % 7), u'y'));
        ids.emplace_back("text-" + std::to_string(i));
    }
    FindTextInStrings run(optionsOver(u"needle", texts, ids), nullptr);
    run.execute();
    EXPECT_EQ(run.tagResults().size(), 1000u);
    EXPECT_EQ(run.resultsObjects().size(), 1000u);
    EXPECT_EQ(run.findResultNumber(), 1000u);
    EXPECT_EQ(run.tagResults().at(FindTextTag{std::string("text-999")}).front().range(), (FindRange{2, 6}));
    // firstFindResult is null in this run, where 1000 texts have hits.
    EXPECT_EQ(run.firstFindResult(), nullptr);
}

TEST(FindTextInStrings, MismatchedSourcesSearchNothing)
{
    struct Case {
        const char* name;
        std::vector<FindTextTag> ids;
        size_t urls;
    };
    const Case cases[] = {
        {"too few identifiers", {int64_t{1}}, 2},
        {"too few locations", {int64_t{1}, int64_t{2}}, 1},
    };
    for (const Case& c : cases) {
        auto options = optionsOver(u"a", {u"a", u"a"}, c.ids);
        // Shrinking the locations after optionsOver makes their count differ from the texts.
        options->sourceURLs.resize(c.urls);
        RecordingDelegate delegate;
        FindTextInStrings run(options, &delegate);
        run.execute();
        ASSERT_TRUE(run.error().has_value()) << c.name;
        EXPECT_EQ(run.error()->domain(), "FindTextErrorDomain") << c.name;
        EXPECT_TRUE(run.tagResults().empty() && run.tagSource().empty()) << c.name;
        // Even with nothing searched, the delegate is still told once.
        EXPECT_EQ(delegate.finds, 1) << c.name;
    }
}

TEST(FindTextInStrings, TextsSharingAnIdentifierAreAllSearched)
{
    const FindTextTag shared{int64_t{3}};
    auto options = optionsOver(u"o", {u"o", u"oo", u"x"}, {shared, shared, int64_t{4}});
    FindTextInStrings run(options, nullptr);
    run.execute();
    EXPECT_FALSE(run.error().has_value());
    // Both texts tagged 3 are searched: one hit plus two.
    EXPECT_EQ(run.findResultNumber(), 3u);
    EXPECT_EQ(run.resultsObjects(), (std::vector<FindTextTag>{shared, shared}));
    ASSERT_EQ(run.tagResults().size(), 1u);
    const size_t kept = run.tagResults().at(shared).size();
    // Only one of the two lists is kept under the shared tag, and which one is not fixed.
    EXPECT_TRUE(kept == 1 || kept == 2) << kept;
    ASSERT_EQ(run.tagSource().size(), 2u);
    // The shared tag maps to the location of the later text.
    EXPECT_EQ(run.tagSource().at(shared), "file1");
}

TEST(FindTextInStrings, RegexThatGivesUpIsTheRunsErrorWithItsText)
{
    auto options = optionsOver(u"(a+)+b", {u"ab", std::u16string(5000, u'a'), u"b"},
                               {int64_t{1}, int64_t{2}, int64_t{3}});
    options->isRegex = true;
    options->regexTimeLimit = 1;
    FindTextInStrings run(options, nullptr);
    run.execute();
    ASSERT_TRUE(run.error().has_value());
    EXPECT_EQ(run.error()->code(), FindTextError::SearchFailed);
    // The text of 5000 a's times out; the run's error and errorTag name it, and it has no results.
    EXPECT_EQ(run.errorTag(), FindTextTag{int64_t{2}});
    EXPECT_FALSE(run.tagResults().contains(FindTextTag{int64_t{2}}));
}

TEST(FindTextInStrings, BadPatternIsTheRunsErrorAndGivesNoResults)
{
    auto options = optionsOver(u"(", {u"a(", u"(b"}, {int64_t{1}, int64_t{2}});
    options->isRegex = true;
    FindTextInStrings run(options, nullptr);
    run.execute();
    ASSERT_TRUE(run.error().has_value());
    EXPECT_TRUE(run.tagResults().empty());
}

TEST(FindTextInStrings, WholeWordPatternIsStoredWrappedOnce)
{
    struct Case {
        std::u16string pattern, stored;
        uint64_t hits;
    };
    const Case cases[] = {
        {u"cat", u"\\bcat\\b", 1},
        {u"cat|dog", u"\\bcat|dog\\b", 2},
        {u"\\bcat", u"\\bcat\\b", 1},
    };
    for (const Case& c : cases) {
        auto options = FindTextOptions::instanceWithString(c.pattern);
        options->isRegex = true;
        options->isMatchWord = true;
        // The second round reuses the same options, whose findString already holds the wrapped
        // pattern, to show that the wrapping is not applied again.
        for (int round = 0; round < 2; ++round) {
            options->sourceObjects = {u"hotdog cat dog", u"concat"};
            options->sourceObjectsId = {int64_t{0}, int64_t{1}};
            options->sourceURLs = {"a", "b"};
            FindTextInStrings run(options, nullptr);
            run.execute();
            EXPECT_EQ(options->findString, c.stored);
            EXPECT_EQ(run.findResultNumber(), c.hits);
            ASSERT_NE(run.firstFindResult(), nullptr);
            EXPECT_EQ(run.firstFindResult()->front().range(), (FindRange{7, 3}));
        }
    }
}

TEST(FindTextReplaceInStrings, DelegateAppliesItemsWhileTheTextsAreHeld)
{
    // Two matches: "a=b" at {0, 3} and "cd=ef" at {5, 5}, each with two groups.
    auto options = optionsOver(u"(\\w+)=(\\w+)", {u"a=b, cd=ef"}, {int64_t{0}});
    options->isRegex = true;
    options->replaceString = u"$2=$1";
    RecordingDelegate delegate;
    std::u16string result;
    delegate.onReplace = [&](FindTextReplaceInStrings& run) {
        ASSERT_NE(run.findTextOptions(), nullptr);
        EXPECT_EQ(run.findTextOptions()->replaceString, u"$2=$1");
        result = run.findTextOptions()->sourceObjects.at(0);
        const std::vector<FindTextItem>& items = *run.firstFindResult();
        // Items are applied from the last one back, so replacing a later range never shifts an
        // earlier one.
        for (auto item = items.rbegin(); item != items.rend(); ++item)
            result.replace(item->range().location, item->range().length, item->replacedText());
    };
    FindTextReplaceInStrings run(options, &delegate);
    run.execute();
    EXPECT_EQ(result, u"b=a, ef=cd");
    EXPECT_EQ(delegate.replaces, 1);
    // A replace run calls only onFinishFindReplaceText.
    EXPECT_EQ(delegate.finds, 0);
    EXPECT_EQ(run.findTextOptions(), nullptr);
    EXPECT_TRUE(options->sourceObjects.empty());
}

namespace {

// Posts the cancel notification when the first text reports.
class CancelAfterFirstText : public FindTextInStrings {
public:
    using FindTextInStrings::FindTextInStrings;
    std::atomic<int> reports{0};
    std::atomic<bool> cancelPosted{false};

    // A text finished beside the first waits until the cancel is out: on a
    // busy machine it could otherwise go on to its next text first, and the
    // bound below would measure the scheduler, not the run.
    void onFinished(std::vector<FindTextItem> items, const FindTextTag& tag,
                    std::optional<platform::Error> error) override
    {
        // The base records the result first, so the first text's hits are kept before the cancel.
        FindTextInStrings::onFinished(std::move(items), tag, std::move(error));
        // The atomic increment makes exactly one report the first, even when several finish at
        // once.
        if (reports++ == 0) {
            platform::NotificationCenter::defaultCenter().postNotification(FileFindReplaceCancelNotification);
            cancelPosted = true;
            cancelPosted.notify_all();
        } else {
            cancelPosted.wait(false);
        }
    }
};

} // namespace

TEST(FindTextInStrings, CancelNotificationLeavesQueuedTextsUnsearched)
{
    // 200 texts of 20000 a's, each hit at every unit, so any text left unsearched shows in the
    // results.
    std::vector<std::u16string> texts(200, std::u16string(20000, u'a'));
    std::vector<FindTextTag> ids;
    for (int64_t i = 0; i < 200; ++i)
        ids.emplace_back(i);
    RecordingDelegate delegate;
    CancelAfterFirstText run(optionsOver(u"a", texts, ids), &delegate);
    run.execute();
    EXPECT_TRUE(run.isCancelled());
    EXPECT_TRUE(delegate.cancelledWhenTold);
    // The first report and at most the four searches running beside it.
    EXPECT_LE(run.reports.load(), 5);
    EXPECT_LE(run.tagResults().size(), 5u);
    EXPECT_GE(run.tagResults().size(), 1u);
}

TEST(FindTextInStrings, RunawayRegexStopsWithinASecondOfACancel)
{
    struct Case {
        const char* name;
        // Each case cancels a run that is stuck in the regex; the run must still finish, marked as
        // cancelled and without results.
        std::function<void(FindTextInStrings&, platform::Thread&)> cancel;
    };
    const Case cases[] = {
        {"notification", [](FindTextInStrings&, platform::Thread&) {
             platform::NotificationCenter::defaultCenter().postNotification(FileFindReplaceCancelNotification);
         }},
        {"the run", [](FindTextInStrings& run, platform::Thread&) { run.cancel(); }},
        {"the executing thread", [](FindTextInStrings&, platform::Thread& thread) { thread.cancel(); }},
    };
    for (const Case& c : cases) {
        RecordingDelegate delegate;
        FindTextInStrings run(runawayOptions(), &delegate);
        platform::Thread thread([&] { run.execute(); });
        thread.start();
        waitUntilSearching(run);
        c.cancel(run, thread);
        EXPECT_TRUE(endsWithin(thread, 1000ms)) << c.name;
        thread.join();
        EXPECT_TRUE(run.isCancelled()) << c.name;
        EXPECT_TRUE(delegate.cancelledWhenTold) << c.name;
        EXPECT_TRUE(run.tagResults().empty()) << c.name;
    }
}

TEST(FindTextBase, DestroyingARunStopsItsSearches)
{
    platform::Thread thread([] {
        // The operation is added to the queue by hand, and execute is never called, so the options
        // are still held when they are read.
        auto run = std::make_unique<FindTextInStrings>(runawayOptions(), nullptr);
        const auto options = run->findTextOptions();
        run->queue().addOperation(std::make_shared<FileTextInStringsOperation>(
            *run, options->sourceObjects[0], options, FindTextTag{int64_t{1}}));
        waitUntilSearching(*run);
        // Destroying the run while its operation is in the match must end the search, or the
        // thread would not finish within 2 s.
        run.reset();
    });
    thread.start();
    EXPECT_TRUE(endsWithin(thread, 2000ms));
    thread.join();
}

TEST(FileTextInProject, HoldsItsFilesAndSearchesNothing)
{
    auto options = FindTextOptions::instanceWithString(u"a");
    auto run = FileTextInProject::instanceWithFiles({"/one", "/two"}, options);
    run->execute();
    EXPECT_EQ(run->files(), (std::vector<std::string>{"/one", "/two"}));
    // Unlike FindTextInStrings, this run keeps its options after execute and reports no hits.
    EXPECT_EQ(run->findTextOptions(), options);
    EXPECT_EQ(run->findResultNumber(), 0u);
    EXPECT_EQ(run->firstFindResult(), nullptr);
}
