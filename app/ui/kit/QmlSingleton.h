#pragma once

#include "runtime/ServiceRegistry.h"

#include <QJSEngine>

// The registry's process-wide instance of T for a QML singleton's create():
// every engine shares it and none takes ownership of it.
template <class T>
T *qmlSingleton(QJSEngine *engine)
{
    T &instance = ServiceRegistry::instance().ensure<T>();
    engine->setObjectOwnership(&instance, QJSEngine::CppOwnership);
    return &instance;
}
