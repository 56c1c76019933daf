#pragma once
// The one QApplication of the ui tests, made on first use on the offscreen
// platform, so no test opens a window on the screen of whoever runs it.

#include <ostream>

#include <QString>

#include <gtest/gtest.h>

class QApplication;
class QWidget;

// Failures show Qt's strings as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace uitest {

QApplication& application();

// Delivers every call and event posted so far (deferred deletes aside),
// with those they post in turn; nothing is waited for.
void runPostedCalls();

// Puts a widget the test owns into another one for a scope, and takes it
// out before that one goes, however the test ends: a parent deletes its
// children.
class Lend {
public:
    Lend(QWidget& child, QWidget& parent);
    ~Lend();
    Lend(const Lend&) = delete;
    Lend& operator=(const Lend&) = delete;

private:
    QWidget& child_;
};

// Widget tests derive from this: the application exists before any test.
class UiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { application(); }
};

} // namespace uitest
