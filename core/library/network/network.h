#pragma once

#include <QString>

// Network helpers: reachability, the public and local IP addresses, the network
// card's hardware address, the computer name and opening an address in the
// desktop's browser. HTTP goes through libcurl with connect and total timeouts; the
// endpoints are settings so that tests point them at a loopback server.
class TLibNetwork
{
public:
    struct TEndpoints
    {
        // A well-known public host: its name for the ping, its plain-HTTP home page
        // for the connection check.
        QString PublicHost = QStringLiteral("www.google.com");
        QString HomeURL = QStringLiteral("http://www.google.com/");
        // Answers a GET of its root with a page that shows the caller's public address.
        QString IPServiceURL = QStringLiteral("http://api.ipify.org/");
        // The ping program, found through PATH unless a path is given.
        QString PingProgram = QStringLiteral("ping");
        int ConnectTimeoutMs = 5000;
        int TotalTimeoutMs = 10000;
    };

    // Opens the address with the desktop's handler ("xdg-open"); its answer is not read.
    static void AbrirURLNavegadorPadrao(const QString& AURL);
    // Up to Retries echo requests of BufferSize bytes, one at a time, until one is
    // answered. Raises Exception when the ping program cannot be started.
    static bool Ping(const QString& Address, quint16 Retries, quint16 BufferSize);
    // By a ping of the public host, or by the system's connection state.
    static bool ConectadoNaInternet(bool UtilizarPingChecarInternet);
    // The connection state; when that says no, the ping.
    static bool ConectadoNaInternet();
    // A connection to the public host's home page can be opened.
    static bool IsInternetConnected();
    // The public IP address ("." and digits of the service's page), or
    // "ERRO AO RECUPERAR IP" after any failure.
    static QString IPInternet();
    // Every IPv4 address of the local host name, one per line (each line ends with a
    // line break); empty when the name does not resolve.
    static QString IPsLocais();
    // The host name, whole; a fixed message when the system gives none.
    static QString RetornarNomeComputador();
    // The system's internet cache has no counterpart here: raises ENotSupportedException.
    static void DeleteTemporaryInternetFiles();
    // The hardware address of the first network card that has one (00-1A-2B-3C-4D-5E);
    // empty when none does.
    static QString MacAddress();
    // The first IPv4 address of the local host name; empty when it does not resolve.
    static QString IPLocal();

    static TEndpoints Endpoints();
    static void SetEndpoints(const TEndpoints& AEndpoints);
};
