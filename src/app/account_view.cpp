#include "app/account_view.h"

#include "core/global_data.h"
#include "l10n/language_texts.h"

namespace velumo {

QCoro::Task<> showAccountFailure(AccountView &view, QString failure)
{
    if (failure.isEmpty() || !view.isShown())
        co_return;
    const LanguageTexts &texts = globalData().languageTexts;
    co_await view.showMessage(texts.errorOccurred, texts.registrationFailed + u' ' + failure);
}

} // namespace velumo
