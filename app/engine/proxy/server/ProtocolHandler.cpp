/*
 * Passes listen, close and destroy to m_upstream, and does nothing while prepare has not yet set
 * it.
 */
#include "proxy/server/ProtocolHandler.h"

#include "util/Logging.h"

void ProtocolHandler::listen(ByteStream::DataHandler onData, ByteStream::DoneHandler onDone,
                             ByteStream::ErrorHandler onError)
{
    // The upstream takes its error handler before its done handler, so the two change places here.
    if (m_upstream)
        m_upstream->listen(std::move(onData), std::move(onError), std::move(onDone), true);
}

void ProtocolHandler::close()
{
    if (!m_upstream)
        return;
    if (m_upstream->isClosed()) {
        qCWarning(lcProxy) << "flush faild.";
        return;
    }
    m_upstream->close();
}

void ProtocolHandler::destroy()
{
    if (m_upstream)
        m_upstream->destroy();
}
