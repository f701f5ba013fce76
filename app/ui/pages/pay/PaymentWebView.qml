import QtQuick
import QtWebEngine
import Tiro

// The web view of the hidden payment page; loaded only when that page opens.
WebEngineView {
    id: view
    property WebController controller
    settings.javascriptEnabled: true
    url: controller ? controller.data : ""

    onNavigationRequested: function(request) {
        if (view.controller._onNavigationRequest(request.url.toString()))
            request.action = WebEngineNavigationRequest.IgnoreRequest
    }
    // A page's own move to an application address starts a load here rather
    // than asking for the navigation.
    onLoadingChanged: function(loadingInfo) {
        const url = loadingInfo.url.toString()
        if (view.controller.isPaymentAppUrl(url)) {
            view.controller._onNavigationRequest(url)
            view.stop()
        } else if (loadingInfo.status === WebEngineLoadingInfo.LoadFailedStatus) {
            view.controller._onWebResourceError(view.url.toString())
        }
    }
}
