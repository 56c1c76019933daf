/*
 * Checks NotificationCenter: observers get a notification only for their name and sender, or for
 * any sender when registered with null, and removal waits for a delivery in progress and may be
 * done by the handler itself.
 */
#include "platform/NotificationCenter.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using platform::NotificationCenter;

TEST(NotificationCenter, DeliversByNameAndSender)
{
    NotificationCenter center;
    int a = 0, b = 0;
    // Equal values but distinct objects: senders are matched by address, so documentA and
    // documentB are different senders.
    const int documentA = 0, documentB = 0;
    int any = 0;
    auto idA = center.addObserver("Cancel", &documentA, [&](const auto&) { ++a; });
    auto idB = center.addObserver("Cancel", &documentB, [&](const auto&) { ++b; });
    auto idAny = center.addObserver("Cancel", nullptr, [&](const auto& n) {
        EXPECT_EQ(n.name, "Cancel");
        ++any;
    });
    center.postNotification("Cancel", &documentA);
    // A different name reaches no observer.
    center.postNotification("Other", &documentA);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(any, 1);
    center.removeObserver(idA);
    center.removeObserver(idB);
    center.removeObserver(idAny);
    center.postNotification("Cancel", &documentA);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(any, 1);
}

TEST(NotificationCenter, RemovalWaitsForADeliveryInFlight)
{
    NotificationCenter center;
    std::atomic<bool> inside{false}, release{false}, finished{false};
    auto id = center.addObserver("N", nullptr, [&](const auto&) {
        inside = true;
        while (!release)
            std::this_thread::yield();
        finished = true;
    });
    // The poster stays inside the handler until release, so the delivery is still in flight while
    // the remover calls removeObserver.
    std::thread poster([&] { center.postNotification("N"); });
    while (!inside)
        std::this_thread::yield();
    std::thread remover([&] {
        center.removeObserver(id);
        // The handler must have returned before removal did.
        EXPECT_TRUE(finished.load());
    });
    release = true;
    poster.join();
    remover.join();
}

TEST(NotificationCenter, AHandlerMayRemoveItself)
{
    NotificationCenter center;
    int calls = 0;
    NotificationCenter::ObserverId id = 0;
    // id is captured by reference, so the handler sees the value assigned once addObserver
    // returns.
    id = center.addObserver("N", nullptr, [&](const auto&) {
        ++calls;
        center.removeObserver(id);
    });
    center.postNotification("N");
    // The second post finds no observer, so calls stays 1; removing from inside the handler must
    // not block on its own delivery.
    center.postNotification("N");
    EXPECT_EQ(calls, 1);
}
