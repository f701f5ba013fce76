#pragma once

#include <QJSEngine>

// One instance for the life of the process, shared by C++ and every QML
// engine: the engines get it without ownership.
template <class T>
T &processSingleton()
{
    static T *instance = new T;
    return *instance;
}

template <class T>
T *processSingletonForQml(QJSEngine *engine)
{
    T &instance = processSingleton<T>();
    engine->setObjectOwnership(&instance, QJSEngine::CppOwnership);
    return &instance;
}
