#include "PluginWarmUp.h"

#include <QImageReader>
#include <QSslSocket>

PluginWarmUp::PluginWarmUp()
    : m_thread([] {
        // Both keep what they load for the process; Qt hands plugin objects
        // to the main thread.
        QSslSocket::supportsSsl();
        QImageReader::supportedImageFormats();
    })
{
}

PluginWarmUp::~PluginWarmUp()
{
    m_thread.join();
}
