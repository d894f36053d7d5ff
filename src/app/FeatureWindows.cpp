/*
 * Maps button captions to factories that build feature dialogs on the data module, and keeps a
 * smaller map of functions that open a window's query before it is shown. Both maps are
 * function-local statics. They are built on the first call and never changed afterwards, so find,
 * has, captions and queryOpener only read them. A caption in the query map must also have a
 * factory, because its opener casts the dialog made by that caption's factory to one concrete
 * class. The register editor's rebuild goes back through find each time it runs.
 */
#include "app/FeatureWindows.h"

#include "app/U_ConvDBISAM.h"
#include "app/U_Excel_out.h"
#include "app/U_dataBackUpB.h"
#include "circulation/U_FNAME.h"
#include "catalogue/U_FBOOK.h"
#include "catalogue/U_FHKN.h"
#include "catalogue/U_FNDC.h"
#include "catalogue/U_FUKEIRE.h"
#include "catalogue/U_FZAIGEN.h"
#include "catalogue/U_NDL_Search.h"
#include "circulation/U_Fgyoumu1.h"
#include "circulation/U_Cyosei.h"
#include "circulation/U_Fkensaku.h"
#include "circulation/U_Fmihen.h"
#include "circulation/U_koushin.h"
#include "circulation/U_koushin2.h"
#include "circulation/U_mihen2.h"
#include "circulation/U_FkashidashiShiryo.h"
#include "circulation/U_kashibo.h"
#include "circulation/U_kashibo_chk.h"
#include "reports/U_Daicyo_HKN.h"
#include "reports/U_Daicyo_NDC.h"
#include "reports/U_Daicyo_NewBooks.h"
#include "reports/U_Daicyo_Prt.h"
#include "reports/U_Daicyo_ZGN.h"
#include "reports/U_Daicyo_haiki.h"
#include "reports/U_NDCbunruisu.h"
#include "reports/U_Syukei05.h"
#include "reports/U_Syukei05B.h"
#include "reports/U_Syukei08.h"
#include "reports/U_kashidashisuu.h"
#include "reports/U_nobesu.h"
#include "reports/U_Syukei01.h"
#include "reports/U_Syukei02.h"
#include "reports/U_Syukei03.h"
#include "reports/U_Syukei04.h"
#include "reports/U_Syukei04B.h"
#include "reports/U_Syukei06.h"

#include <QHash>

namespace FeatureWindows {
namespace {

template <typename Window>
Factory make()
{
    // The dialog is made with the given parent and handed to the caller. MainMenu holds it in a
    // unique_ptr and deletes it after the modal run.
    return [](TDM& dm, QWidget* parent) -> QDialog* { return new Window(dm, parent); };
}

// Calls the window's OpenQuery(), which returns the row count of its query.
template <typename Window>
QueryOpener openQuery()
{
    // The static_cast is unchecked, so `window` must be the dialog built by the factory registered
    // under the same caption. For example, the opener for "貸出簿のチェック" needs a Tkashibo_chk.
    return [](QDialog* window) -> int { return static_cast<Window*>(window)->OpenQuery(); };
}

// The register editor runs the consistency rebuild of "貸出簿再調整" after
// a change, looked up when it is needed, so that it works once that window
// is registered and skips the rebuild until then.
Factory registerEditor()
{
    return [](TDM& dm, QWidget* parent) -> QDialog* {
        auto* w = new Tkashibo(dm, parent);
        // The callback receives the data module and parent that the editor passes at rebuild time.
        // It hands back null when no factory answers to the caption.
        w->setRebuild([](TDM& d, QWidget* p) -> QDialog* {
            const Factory rebuild = find(QStringLiteral("貸出簿再調整"));
            return rebuild ? rebuild(d, p) : nullptr;
        });
        return w;
    };
}

// One line per feature window: the caption of its button and its class.
// "国会図書館検索" registers a factory that sets the window's NDLFlg to 1
// before returning it.
const QHash<QString, Factory>& registry()
{
    // Lookup is exact QString equality, so each key must match the button text character for
    // character, including full-width spaces and half-width katakana such as "ﾗﾝｷﾝｸﾞ". A caption
    // on a button but missing here makes the menu report the feature as not ready.
    static const QHash<QString, Factory> r{
        {QStringLiteral("貸出・返却・予約"), make<TFgyoumu1>()},
        {QStringLiteral("利用者登録"), make<TFNAME>()},
        {QStringLiteral("図書登録・変更"), make<TFBOOK>()},
        {QStringLiteral("図 書 台 帳"), make<TDaicyo_Prt>()},
        {QStringLiteral("ＮＤＣ別台帳"), make<TDaicyo_NDC>()},
        {QStringLiteral("保管場所別台帳"), make<TDaicyo_HKN>()},
        {QStringLiteral("財源別台帳"), make<TDaicyo_ZGN>()},
        {QStringLiteral("廃棄図書台帳"), make<TDaicyo_haiki>()},
        {QStringLiteral("新着図書一覧"), make<TDaicyo_NewBooks>()},
        {QStringLiteral("バックアップ＆復元"), make<TdataBackUpB>()},
        {QStringLiteral("全データをCSV出力"), make<TExcel_out>()},
        {QStringLiteral("改訂6版⇒7版に変換"), make<TConvDBISAM>()},
        {QStringLiteral("日本十進分類"), make<TFNDC>()},
        {QStringLiteral("書籍保管場所"), make<TFHKN>()},
        {QStringLiteral("財　　　　源"), make<TFZAIGEN>()},
        {QStringLiteral("受 　入 　先"), make<TFUKEIRE>()},
        {QStringLiteral("図 書 検 索"), make<TFkensaku>()},
        {QStringLiteral("国会図書館検索"), [](TDM& dm, QWidget* parent) -> QDialog* {
             auto* w = new TNDL_Search(dm, parent);
             // NDLFlg is set before the factory returns, so it already holds 1 when the window is
             // first shown.
             w->NDLFlg = 1;
             return w;
         }},
        {QStringLiteral("財源別集計(冊数)"), make<TSyukei05>()},
        {QStringLiteral("財源別集計(金額)"), make<TSyukei05B>()},
        {QStringLiteral("利用者貸出数一覧"), make<TSyukei08>()},
        {QStringLiteral("NDC大分類図書集計"), make<TNDCbunruisu>()},
        {QStringLiteral("図書貸出延べ数"), make<Tnobesu>()},
        {QStringLiteral("貸出図書数集計"), make<Tkashidashisuu>()},
        {QStringLiteral("図書返却請求"), make<TFmihen>()},
        {QStringLiteral("貸出中図書一覧"), make<Tmihen2>()},
        {QStringLiteral("貸出簿再調整"), make<TCyosei>()},
        {QStringLiteral("新年度処理(1)"), make<Tkoushin>()},
        {QStringLiteral("新年度処理(2)"), make<Tkoushin2>()},
        {QStringLiteral("図書貸出ﾗﾝｷﾝｸﾞ"), make<Tsyukei01>()},
        {QStringLiteral("利用者貸出ﾗﾝｷﾝｸﾞ"), make<Tsyukei02>()},
        {QStringLiteral("利用者貸出記録"), make<TSyukei06>()},
        {QStringLiteral("クラス別貸出集計"), make<Tsyukei03>()},
        {QStringLiteral("登録年度別集計（冊数）"), make<TSyukei04>()},
        {QStringLiteral("登録年度別集計（金額）"), make<TSyukei04B>()},
        {QStringLiteral("貸出簿の編集"), registerEditor()},
        {QStringLiteral("貸出簿のチェック"), make<Tkashibo_chk>()},
        {QStringLiteral("貸出図書資料出力"), make<TFkashidashiShiryo>()},
    };
    return r;
}

const QHash<QString, QueryOpener>& queryOpeners()
{
    // Only the check list is listed, so every other caption gets an empty opener.
    static const QHash<QString, QueryOpener> r{
        {QStringLiteral("貸出簿のチェック"), openQuery<Tkashibo_chk>()},
    };
    return r;
}

} // namespace

// QHash::value returns a default-constructed std::function for an unknown caption, and callers
// test for that with `!factory`.
Factory find(const QString& caption) { return registry().value(caption); }
bool has(const QString& caption) { return registry().contains(caption); }

QStringList captions()
{
    // keys() come back in hash order, and sorting makes the order stable by code point.
    QStringList out = registry().keys();
    out.sort();
    return out;
}
// An empty function means the caption's window needs no query opened before it is shown.
QueryOpener queryOpener(const QString& caption) { return queryOpeners().value(caption); }

} // namespace FeatureWindows
