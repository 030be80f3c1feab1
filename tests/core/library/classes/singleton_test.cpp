/*
 * Tests TSingletonOf through two subclasses that log their destruction in gReleased. Public
 * construction must throw and leave no instance. getInstance must build one object through the
 * protected tag constructor. ReleaseAll must destroy in reverse creation order, and
 * releaseInstance must remove an instance from that order early.
 */
#include "core/library/classes/singleton.h"
#include "core/runtime/exception.h"

#include <gtest/gtest.h>

namespace {

// Shared by both tests; each check clears it first.
QStringList gReleased;

class TFirst : public TSingletonOf<TFirst>
{
public:
    using TSingletonOf::TSingletonOf;
    static QString ClassName() { return QStringLiteral("TFirst"); }
    int counter = 0;
    ~TFirst() override { gReleased << "TFirst"; }

protected:
    // The friend lets the template reach the protected tag constructor.
    friend class TSingletonOf<TFirst>;
    explicit TFirst(TCreateInstance tag)
        : TSingletonOf(tag)
    {
        // Set only here, so a counter of 1 shows getInstance used this constructor and not the
        // inherited public one.
        counter = 1;
    }
};

class TSecond : public TSingletonOf<TSecond>
{
public:
    using TSingletonOf::TSingletonOf;
    static QString ClassName() { return QStringLiteral("TSecond"); }
    ~TSecond() override { gReleased << "TSecond"; }

protected:
    friend class TSingletonOf<TSecond>;
    explicit TSecond(TCreateInstance tag)
        : TSingletonOf(tag)
    {
    }
};

} // namespace

TEST(Singleton, PublicConstructionRaisesNamingTheClass)
{
    try {
        TFirst direct;
        FAIL() << "constructed";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(),
            QStringLiteral("Não é possível instanciar essa classe através do método Create.\r\n\r\n"
                           "Utilize TFirst.getInstance para acessar os métodos dessa classe."));
    }
    // The failed construction must leave no instance registered.
    EXPECT_FALSE(TFirst::hasInstance());
}

TEST(Singleton, OneInstanceBuiltThroughItsOwnConstructorAndReleasedInOrder)
{
    gReleased.clear();
    TFirst* a = TFirst::getInstance();
    EXPECT_EQ(a, TFirst::getInstance());
    EXPECT_EQ(a->counter, 1);
    TSecond::getInstance();
    TSingleton::ReleaseAll();
    // TSecond was created last, so it is destroyed first.
    EXPECT_EQ(gReleased, QStringList({ "TSecond", "TFirst" }));
    EXPECT_FALSE(TFirst::hasInstance());

    // An explicit release takes the instance out of the release list.
    gReleased.clear();
    TFirst::getInstance();
    TSecond::getInstance();
    TFirst::releaseInstance();
    TSingleton::ReleaseAll();
    // TFirst is destroyed by its own release, so ReleaseAll then only destroys TSecond.
    EXPECT_EQ(gReleased, QStringList({ "TFirst", "TSecond" }));
}
