#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/NetTestSupport.h"
#include "ZylEngine/Exception.h"
#include "ZylNetworking/WebServiceConnection.h"

using namespace ZylNetworking;
using namespace NetTest;

// Eight calls at once on eight threads, as the character program's workers make them.
TEST(WebServiceConcurrent, EightCallsAtOnce)
{
    TestCore env;
    HttpStandIn server([](int fd, const HttpRequest& request) {
        // The target lies between the first two spaces: in "GET /item2 HTTP/1.1" from is 4 and the
        // next space is at 10, giving "/item2".
        const size_t from = request.head.find(' ') + 1;
        const std::string body = "{\"path\": \"" + request.head.substr(from, request.head.find(' ', from) - from) + "\"}";
        sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    });
    // Sized before the threads start, so nothing reallocates, and each thread writes only its own
    // element, which needs no lock.
    std::vector<std::string> paths(8);
    std::vector<std::string> errors(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            try {
                ZylEngine::Tools::ValueMap values;
                if (i % 2 == 0)
                    WebServiceConnection::getVars(values, "http://localhost/item" + std::to_string(i), server.port());
                else
                    WebServiceConnection::postVars(values, "http://127.0.0.1/item" + std::to_string(i),
                                                   {{"n", std::to_string(i)}}, {}, server.port());
                paths[i] = values["path"].getAsString();
            } catch (const ZylEngine::Exception& e) {
                errors[i] = e.getMessage();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(errors[i], "") << i;
        EXPECT_EQ(paths[i], "/item" + std::to_string(i));
    }
    EXPECT_EQ(server.requests().size(), 8u);
}
