#pragma once

#include "core/runtime/classname.h"

#include <QString>
#include <functional>

// Base of every one-instance class. Constructing one directly (the public
// constructor) always fails; the one instance is reached through getInstance.
class TSingleton
{
public:
    // Always raises: "Não é possível instanciar essa classe através do método Create..."
    explicit TSingleton(const QString& className);
    virtual ~TSingleton();

    TSingleton(const TSingleton&) = delete;
    TSingleton& operator=(const TSingleton&) = delete;

    // Releases every instance created through getInstance, newest first. main calls it
    // at the end (after the classes that must go first have released theirs), so no
    // instance depends on the order of static destruction.
    static void ReleaseAll();

protected:
    struct TCreateInstance
    {
    };
    // The plain construction; subclasses build their state in their own constructor
    // taking this tag.
    explicit TSingleton(TCreateInstance) { }

    static void registerInstance(void* key, std::function<void()> release);
    static void unregisterInstance(void* key);
};

// getInstance and release for a subclass T (T derives from TSingletonOf<T> and has a
// constructor taking TCreateInstance, reachable by this class). TBase is the class T
// extends: TSingleton itself, or a common base of a family of singletons (one per
// engine, say) that derives from TSingleton and forwards both constructors.
template<class T, class TBase = TSingleton>
class TSingletonOf : public TBase
{
public:
    // The public constructor: always raises, naming T.
    TSingletonOf()
        : TBase(ClassNameOf<T>())
    {
    }

    static T* getInstance()
    {
        if (!FInstance) {
            FInstance = new T(TSingleton::TCreateInstance {});
            TSingleton::registerInstance(&FInstance, [] { releaseInstance(); });
        }
        return FInstance;
    }

    static bool hasInstance() { return FInstance != nullptr; }

    static void releaseInstance()
    {
        if (!FInstance)
            return;
        T* instance = FInstance;
        FInstance = nullptr;
        TSingleton::unregisterInstance(&FInstance);
        delete instance;
    }

protected:
    explicit TSingletonOf(TSingleton::TCreateInstance tag)
        : TBase(tag)
    {
    }

private:
    static inline T* FInstance = nullptr;
};
