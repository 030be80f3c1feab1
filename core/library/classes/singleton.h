#pragma once

#include "core/library/base/classname.h"

#include <QString>
#include <functional>

// Base of every one-instance class. Constructing one directly (the public
// constructor) always fails; the one instance is reached through getInstance.
class TSingleton {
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
    struct TCreateInstance {};
    // The plain construction; subclasses build their state in their own constructor
    // taking this tag.
    explicit TSingleton(TCreateInstance) {}

    static void registerInstance(void* key, std::function<void()> release);
    static void unregisterInstance(void* key);
};

// getInstance and release for a subclass T (T derives from TSingletonOf<T> and has a
// constructor taking TCreateInstance, reachable by this class).
template <class T>
class TSingletonOf : public TSingleton {
public:
    // The public constructor: always raises, naming T.
    TSingletonOf()
        : TSingleton(ClassNameOf<T>())
    {
    }

    static T* getInstance()
    {
        if (!FInstance) {
            FInstance = new T(TCreateInstance {});
            registerInstance(&FInstance, [] { releaseInstance(); });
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
        unregisterInstance(&FInstance);
        delete instance;
    }

protected:
    explicit TSingletonOf(TCreateInstance tag)
        : TSingleton(tag)
    {
    }

private:
    static inline T* FInstance = nullptr;
};
