/*
 * Checks how TLibThread reports what a TThread's procedure left behind: nothing after a normal
 * end, and after an exception its message, its stored object and a rethrow. RunToEnd starts the
 * thread and waits for it before any query is made. Standard, project and non-class exceptions are
 * each covered, as is a null thread.
 */
#include "core/library/thread/thread.h"
#include "core/runtime/exception.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Runs AProc on a thread and waits for the run to end.
std::unique_ptr<TThread> RunToEnd(std::function<void()> AProc)
{
    // The thread is returned so it, and any exception it keeps, outlives the run; the queries read
    // that state afterwards.
    auto thread = std::make_unique<TThread>(std::move(AProc));
    thread->start();
    EXPECT_TRUE(thread->wait(10000));
    return thread;
}

} // namespace

TEST(TLibThreadTest, NormalEndHasNoException)
{
    bool ran = false;
    auto thread = RunToEnd([&ran] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(TLibThread::ContainsException(thread.get()));
    EXPECT_EQ(TLibThread::ExceptionMessage(thread.get()), QString());
    EXPECT_EQ(TLibThread::ExceptionObject(thread.get()), nullptr);
    EXPECT_NO_THROW(TLibThread::RaiseException(thread.get()));
}

TEST(TLibThreadTest, FatalExceptionIsKeptAndRaisedAgainAsTheBaseClass)
{
    auto thread = RunToEnd([] { throw EConvertError(QStringLiteral("falha ção")); });
    ASSERT_TRUE(TLibThread::ContainsException(thread.get()));
    EXPECT_EQ(TLibThread::ExceptionMessage(thread.get()), QStringLiteral("falha ção"));
    const std::exception* object = TLibThread::ExceptionObject(thread.get());
    ASSERT_NE(object, nullptr);
    // The object is the thread's own: the derived kind, owned by the thread.
    ASSERT_NE(dynamic_cast<const EConvertError*>(object), nullptr);
    // Two calls give the same pointer, so the object is kept by the thread, not rebuilt on each
    // query.
    EXPECT_EQ(object, TLibThread::ExceptionObject(thread.get()));
    try {
        TLibThread::RaiseException(thread.get());
        FAIL() << "no exception raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("falha ção"));
        // The rethrow is of the base Exception class: the message survives, the derived class does
        // not.
        EXPECT_EQ(e.className(), QStringLiteral("Exception"));
    }
}

TEST(TLibThreadTest, StandardAndUnknownExceptions)
{
    auto standard = RunToEnd([] { throw std::runtime_error("quebrou"); });
    EXPECT_EQ(TLibThread::ExceptionMessage(standard.get()), QStringLiteral("quebrou"));
    // A thrown int is still recorded with a non-empty message, but there is no std::exception
    // object to hand out, and the rethrow is an Exception.
    auto unknown = RunToEnd([] { throw 42; });
    EXPECT_TRUE(TLibThread::ContainsException(unknown.get()));
    EXPECT_FALSE(TLibThread::ExceptionMessage(unknown.get()).isEmpty());
    EXPECT_EQ(TLibThread::ExceptionObject(unknown.get()), nullptr);
    EXPECT_THROW(TLibThread::RaiseException(unknown.get()), Exception);
    // A null thread is answered with false.
    EXPECT_FALSE(TLibThread::ContainsException(nullptr));
}
