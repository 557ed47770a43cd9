/*
 * Turns the arguments of each authentication operation into a ready HTTP call, and an error answer
 * into a Failure. The builders only assemble a JSON body and pass it to one common function, which
 * adds the path prefix, the headers and the choice of bearer. Nothing is sent and no state is kept
 * here: the caller sends the call and judges the status itself.
 */
#include "auth/auth_request.h"

#include "backend/answer_fields.h"
#include "backend/rest_answer.h"
#include "model/map_form.h"
#include "platform/log.h"

#include <QUrl>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// Shared frame of all the calls. An empty `bearer` selects the public key, so a builder that acts
// for a signed-in user has to pass a token that is not empty.
HttpCall authCall(const BackendConfig &config, QByteArray verb, QStringView path, const QByteArray &query,
                  const QString &bearer, const Json &body)
{
    HttpCall call;
    call.verb = std::move(verb);
    call.request = QNetworkRequest(config.endpoint(QString(u"/auth/v1"_s + path.toString()), query));
    call.request.setRawHeader("apikey", config.anonKey.toUtf8());
    call.request.setRawHeader("Authorization", "Bearer " + (bearer.isEmpty() ? config.anonKey : bearer).toUtf8());
    call.request.setRawHeader("Accept", "application/json");
    call.request.setRawHeader("Content-Type", "application/json;charset=UTF-8");
    call.body = toJsonText(body);
    return call;
}

// Percent-encodes the whole target, so that its own separators cannot split the query: "a:/b?c=1"
// becomes "redirect_to=a%3A%2Fb%3Fc%3D1". An empty target leaves the parameter out.
QByteArray redirectQuery(const QString &redirectTo)
{
    return redirectTo.isEmpty() ? QByteArray() : "redirect_to=" + QUrl::toPercentEncoding(redirectTo);
}

// The inner pair begins with a string, so the JSON library builds an object, {"captcha_token":
// null}, and not an array.
Json meta()
{
    return Json{{"captcha_token", nullptr}};
}

} // namespace

HttpCall buildPasswordSignIn(const BackendConfig &config, const QString &email, const QString &password)
{
    Json body = Json::object();
    body["email"] = toStd(email);
    body["password"] = toStd(password);
    body["gotrue_meta_security"] = meta();
    return authCall(config, "POST", u"/token", "grant_type=password", {}, body);
}

HttpCall buildSignUp(const BackendConfig &config, const QString &email, const QString &password,
                     const QString &redirectTo, const QString &challenge, const Json &data)
{
    Json body = Json::object();
    body["email"] = toStd(email);
    body["password"] = toStd(password);
    // Anything but a filled object, including an empty object or an array, is sent as null.
    body["data"] = data.is_object() && !data.empty() ? data : Json();
    body["gotrue_meta_security"] = meta();
    body["code_challenge"] = toStd(challenge);
    body["code_challenge_method"] = "s256";
    return authCall(config, "POST", u"/signup", redirectQuery(redirectTo), {}, body);
}

HttpCall buildPasswordRecovery(const BackendConfig &config, const QString &email, const QString &redirectTo,
                               const QString &challenge)
{
    Json body = Json::object();
    body["email"] = toStd(email);
    body["gotrue_meta_security"] = meta();
    body["code_challenge"] = toStd(challenge);
    body["code_challenge_method"] = "s256";
    return authCall(config, "POST", u"/recover", redirectQuery(redirectTo), {}, body);
}

// Sends the verifier itself, whose challenge went out with the sign-up or reset call that led to
// this code.
HttpCall buildCodeExchange(const BackendConfig &config, const QString &code, const QString &verifier)
{
    Json body = Json::object();
    body["auth_code"] = toStd(code);
    body["code_verifier"] = toStd(verifier);
    return authCall(config, "POST", u"/token", "grant_type=pkce", {}, body);
}

// Goes out under the public key: the refresh token in the body is enough, so this works after the
// access token has expired.
HttpCall buildRefresh(const BackendConfig &config, const QString &refreshToken)
{
    Json body = Json::object();
    body["refresh_token"] = toStd(refreshToken);
    return authCall(config, "POST", u"/token", "grant_type=refresh_token", {}, body);
}

HttpCall buildPasswordUpdate(const BackendConfig &config, const QString &accessToken, const QString &password)
{
    Json body = Json::object();
    body["password"] = toStd(password);
    return authCall(config, "PUT", u"/user", {}, accessToken, body);
}

// The body is an empty object, sent as "{}"; the bearer alone tells which session is meant.
HttpCall buildSignOut(const BackendConfig &config, const QString &accessToken)
{
    return authCall(config, "POST", u"/logout", "scope=local", accessToken, Json::object());
}

Failure authFailure(const HttpAnswer &answer)
{
    QString text = u"HTTP %1"_s.arg(answer.status);
    // With exceptions switched off, a body that is not JSON gives a discarded value, which is not
    // an object and so falls through to the plain-text branch.
    const auto json = nlohmann::json::parse(answer.body.begin(), answer.body.end(), nullptr, false);
    if (json.is_object()) {
        QString code = answerFieldText(json, "error_code");
        if (code.isEmpty())
            code = answerFieldText(json, "error");
        // The first field with text wins, in the order "msg", "message", "error_description"; the
        // code likewise prefers "error_code" to "error". An object with none of them leaves just
        // "HTTP 400".
        QString message = answerFieldText(json, "msg");
        for (const char *key : {"message", "error_description"})
            if (message.isEmpty())
                message = answerFieldText(json, key);
        if (!code.isEmpty())
            text += u' ' + code;
        // simplified() folds line breaks and runs of spaces into single spaces, which keeps the
        // failure on one log line; the cut at 300 characters bounds its length.
        if (!message.isEmpty())
            text += u": "_s + message.simplified().left(300);
    } else if (!answer.body.isEmpty()) {
        text += u": "_s + QString::fromUtf8(answer.body.left(300)).simplified();
    }
    // Redaction comes last, over the finished text, so it covers the code, the message and a raw
    // body alike.
    return Failure{failureKindForStatus(answer.status), answer.status, redact(text)};
}

} // namespace velumo
