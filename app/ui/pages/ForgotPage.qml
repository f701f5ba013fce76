import QtQuick
import Tiro

// The three ways back into an account.
AppPage {
    title: "帳號及密碼"
    AppMenuItem { objectName: "accountByOrder"; label: "通過訂單找回帳號"; address: "tiro:///forgot/account_by_order" }
    AppMenuItem { objectName: "passwordByOrder"; label: "通過訂單重置密碼"; address: "tiro:///forgot/password_by_order" }
    AppMenuItem { objectName: "passwordByEmail"; label: "通過電郵重置密碼"; address: "tiro:///forgot/password_by_email" }
}
