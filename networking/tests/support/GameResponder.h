/*
 * Plays the game logic on the server's message bus. A login packet with the right password earns
 * its connection the Authorized permission, and the echo and big-reply subscriptions are under
 * names that carry that permission. Each handler takes the session ID from the incoming values and
 * addresses its answer to that session.
 */
#pragma once
// The server-side game code of the tests: answers logins (nothing in the library does) and
// echoes "Game.Echo" to authorised peers; "Game.Big" gets a reply of the asked size.

#include <string>

#include "ZylEngine/Base/MessageListener.h"
#include "ZylEngine/Core.h"
#include "ZylEngine/Services/MessageService.h"
#include "ZylEngine/Tools/Buffer.h"
#include "ZylNetworking/ClientConnection.h"

namespace NetTest {

class GameResponder : public ZylEngine::Base::MessageListener2 {
public:
    explicit GameResponder(ZylEngine::Services::MessageService& bus) : mBus(bus)
    {
        bus.addListener("ClientConnectionPoolService.OnPacket.Authorization.Login", this);
        bus.addListener("ClientConnectionPoolService.Permission.Authorized.OnPacket.Game.Echo", this);
        bus.addListener("ClientConnectionPoolService.Permission.Authorized.OnPacket.Game.Big", this);
    }
    // Mirrors the constructor's subscriptions name for name, so a listener added there needs its
    // removal here. It uses mBus, so the bus must still exist when this is called.
    void detach()
    {
        mBus.removeListener("ClientConnectionPoolService.OnPacket.Authorization.Login", this);
        mBus.removeListener("ClientConnectionPoolService.Permission.Authorized.OnPacket.Game.Echo", this);
        mBus.removeListener("ClientConnectionPoolService.Permission.Authorized.OnPacket.Game.Big", this);
    }

    void onMessage(const std::string& name, const ZylEngine::Tools::ValueMap& values) override
    {
        using ZylNetworking::ClientConnection;
        const std::string session = ClientConnection::getSessionID(values);
        const std::string prefix = "ClientConnectionPoolService.Connection." + session;
        // Matched by suffix because the subscribed names differ in their prefixes. A missing
        // password is treated like a wrong one: the answer carries authorized = false and no
        // permission is set.
        if (name.ends_with("Authorization.Login")) {
            const bool good = values.count("password") && values.at("password").getAsString() == "secret";
            ZylEngine::Tools::ValueMap answer;
            answer["authorized"] = good;
            if (good) {
                ZylEngine::Tools::ValueMap permissions;
                permissions["Authorized"] = true;
                // Sent before the login response, since a client may send Game.Echo as soon as it
                // reads that response, and the echo subscription needs the permission.
                mBus.broadcastMessage(prefix + ".SetPermissions", permissions);
            }
            ClientConnection::sendPacketMessage(session, "Authorization.LoginResponse", answer);
            return;
        }
        if (name.ends_with("Game.Echo")) {
            ZylEngine::Tools::ValueMap answer;
            // Keys with a leading underscore, such as _SESSIONID_, are left out of the echo; the
            // saw... flags below report on them instead, replacing any client value of the same
            // name.
            for (const auto& [key, value] : values)
                if (key.front() != '_')
                    answer[key] = value;
            std::list<std::string> permissions;
            ClientConnection::getPermissions(values, permissions);
            answer["sawSession"] = values.count("_SESSIONID_") == 1 && !session.empty();
            // The count check comes first, so getClientData is not called for a message without
            // that entry.
            answer["sawClientData"] =
                values.count("_CLIENTDATA_") == 1 &&
                ClientConnection::getClientData(values).at("sessionid").getAsString() == session;
            answer["sawPermissions"] = permissions.size() == 1 && permissions.front() == "Authorized";
            ClientConnection::sendPacketMessage(session, "Game.Echo", answer);
            return;
        }
        if (name.ends_with("Game.Big")) {
            ZylEngine::Tools::ValueMap answer;
            answer["data"] = ZylEngine::Tools::Buffer(static_cast<unsigned int>(values.at("size").getAsInteger()));
            ClientConnection::sendPacketMessage(session, "Game.Big", answer);
        }
    }

private:
    ZylEngine::Services::MessageService& mBus;
};

} // namespace NetTest
