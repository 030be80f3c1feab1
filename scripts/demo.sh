#!/usr/bin/env bash
# One command from a fresh clone to Tarvo at work: installs what is missing, builds, and
# runs "Tarvo /sync -all" against a generated SQLite ERP, the platform simulator (with
# pending orders) and a private Redis server, all on loopback in a temporary folder; then
# prints what was published and imported, runs a second time (which sends nothing) and
# stops everything it started.
#
#   bash scripts/demo.sh [--quick] [--products N] [--no-build] [--build-dir DIR] [--keep] [--window]
#     --quick       a few products (for CI)
#     --products N  the ERP's products (300 by default)
#     --no-build    uses the built tree as it is: no package install, no build
#     --build-dir   the build folder (build by default)
#     --keep        keeps the demo folder
#     --window      keeps the folder and, after the runs, starts Tarvo's tray window over the
#                   same platform and Redis (for a person with a display); everything stops
#                   when the window's "Fechar o Sistema" ends it
# Exits non-zero when a step fails or when nothing was published or imported.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

PRODUCTS=300
BUILD=1
BUILD_DIR=build
KEEP=0
WINDOW=0
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) PRODUCTS=15 ;;
        --products) PRODUCTS="$2"; shift ;;
        --no-build) BUILD=0 ;;
        --build-dir) BUILD_DIR="$2"; shift ;;
        --keep) KEEP=1 ;;
        --window) KEEP=1; WINDOW=1 ;;
        -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
        *) echo "opção desconhecida: $1" >&2; exit 2 ;;
    esac
    shift
done
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$ROOT/$BUILD_DIR" ;; esac
if [ "$WINDOW" -eq 1 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "--window precisa de uma sessão gráfica (DISPLAY ou WAYLAND_DISPLAY)" >&2
    exit 2
fi

step() { printf '\n== %s\n' "$*"; }

if [ "$BUILD" -eq 1 ]; then
    step "Instalando o que falta e compilando"
    bash scripts/install-deps.sh
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}" --target Tarvo schtasks erp_generator oskelt_simulator tarvo_demo
fi
for program in "$BUILD_DIR/Tarvo" "$BUILD_DIR/schtasks" "$BUILD_DIR/tests/erp_generator" \
    "$BUILD_DIR/tests/oskelt_simulator" "$BUILD_DIR/tests/tarvo_demo"; do
    [ -x "$program" ] || { echo "Falta $program: compile sem --no-build" >&2; exit 1; }
done
command -v redis-server >/dev/null || { echo "Falta o redis-server (bash scripts/install-deps.sh)" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-demo.XXXXXX")
SIMULATOR_PID=""
REDIS_PID=""
cleanup() {
    local status=$?
    [ -n "$SIMULATOR_PID" ] && kill "$SIMULATOR_PID" 2>/dev/null && wait "$SIMULATOR_PID" 2>/dev/null || true
    [ -n "$REDIS_PID" ] && kill "$REDIS_PID" 2>/dev/null && wait "$REDIS_PID" 2>/dev/null || true
    if [ "$KEEP" -eq 1 ]; then
        echo "Pasta da demonstração mantida: $WORK"
    else
        rm -rf "$WORK"
    fi
    exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

TOKEN="demo-token-$RANDOM$RANDOM"
COMPANY="farmacia-demo"
ERP_ID="erp-demo"
REDIS_PASSWORD="demo-redis-$RANDOM$RANDOM"

# Tarvo writes its logs beside its executable and opens Tarvo.db in its working folder:
# the demo runs a copy of its own in the demo folder.
ln -f "$BUILD_DIR/Tarvo" "$WORK/Tarvo" 2>/dev/null || cp "$BUILD_DIR/Tarvo" "$WORK/Tarvo"
ln -f "$BUILD_DIR/schtasks" "$WORK/schtasks" 2>/dev/null || cp "$BUILD_DIR/schtasks" "$WORK/schtasks"

step "ERP SQLite com $PRODUCTS produtos"
"$BUILD_DIR/tests/erp_generator" "$WORK/erp.db" "$PRODUCTS" 4 1
CANCELLED=$("$BUILD_DIR/tests/tarvo_demo" cancelled "$WORK/erp.db")

step "Redis privado em 127.0.0.1"
for attempt in 1 2 3 4 5; do
    REDIS_PORT=$((20000 + RANDOM % 40000))
    redis-server --port "$REDIS_PORT" --bind 127.0.0.1 --requirepass "$REDIS_PASSWORD" --save '' \
        --appendonly no --dir "$WORK" --logfile "$WORK/redis.log" --daemonize no &
    REDIS_PID=$!
    for _ in $(seq 50); do
        if redis-cli -h 127.0.0.1 -p "$REDIS_PORT" --no-auth-warning -a "$REDIS_PASSWORD" ping 2>/dev/null | grep -q PONG; then
            break 2
        fi
        kill -0 "$REDIS_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill "$REDIS_PID" 2>/dev/null || true
    wait "$REDIS_PID" 2>/dev/null || true
    REDIS_PID=""
done
[ -n "$REDIS_PID" ] || { echo "O redis-server não iniciou (veja $WORK/redis.log)" >&2; exit 1; }
echo "Redis em 127.0.0.1:$REDIS_PORT (pid $REDIS_PID)"

step "Simulador da plataforma Oskelt com 3 pedidos pendentes"
SUMMARY="$WORK/plataforma.json"
"$BUILD_DIR/tests/oskelt_simulator" 0 "$TOKEN" "$COMPANY" "$ERP_ID" --pending 3 --synchronised "$CANCELLED" \
    --summary "$SUMMARY" >"$WORK/simulador.log" 2>&1 &
SIMULATOR_PID=$!
BASE_URL=""
for _ in $(seq 100); do
    BASE_URL=$(sed -n 's/^Oskelt simulator listening on //p' "$WORK/simulador.log")
    [ -n "$BASE_URL" ] && break
    kill -0 "$SIMULATOR_PID" 2>/dev/null || break
    sleep 0.1
done
[ -n "$BASE_URL" ] || { cat "$WORK/simulador.log" >&2; echo "O simulador não iniciou" >&2; exit 1; }
echo "Plataforma em $BASE_URL"

step "Tarvo.ini e Tarvo.db em $WORK"
"$BUILD_DIR/tests/tarvo_demo" setup "$WORK" "$WORK/erp.db" "$BASE_URL" 127.0.0.1 "$REDIS_PORT" "$REDIS_PASSWORD" \
    "$TOKEN" "$COMPANY" "$ERP_ID"

# The platform's state now: the simulator writes its summary on SIGUSR1.
refresh_summary() {
    rm -f "$SUMMARY"
    kill -USR1 "$SIMULATOR_PID"
    for _ in $(seq 100); do [ -s "$SUMMARY" ] && break; sleep 0.05; done
}
summary_number() {
    local value
    value=$(sed -n "s/.*\"$1\": *\([0-9]*\).*/\1/p" "$SUMMARY" 2>/dev/null || true)
    echo "${value:-0}"
}

# Without a display a warning or error box goes to the exception log and standard error. While the run works, the
# platform's counts are shown every few seconds, so a long run is seen to advance.
sync_run() {
    local label="$1"
    step "$label: Tarvo /sync -all (pausa real de 200 ms por registro)"
    refresh_summary
    local writesBefore start end status=0 tarvo shown=""
    writesBefore=$(summary_number writes)
    start=$(date +%s%N)
    (cd "$WORK" && QT_QPA_PLATFORM=offscreen ./Tarvo /sync -all) &
    tarvo=$!
    while kill -0 "$tarvo" 2>/dev/null; do
        for _ in $(seq 20); do
            kill -0 "$tarvo" 2>/dev/null || break 2
            sleep 0.1
        done
        refresh_summary
        local line
        line=$(printf '  ... %d s: %d registros enviados nesta execução (plataforma: %d produtos, %d formas de pagamento, %d pedidos cancelados informados, %d pedidos pendentes)' \
            $((($(date +%s%N) - start) / 1000000000)) $(($(summary_number writes) - writesBefore)) \
            "$(summary_number products)" "$(summary_number payment_methods)" "$(summary_number cancelled_orders)" \
            "$(summary_number pending_orders)")
        [ "${line#*: }" != "$shown" ] && echo "$line"
        shown=${line#*: }
    done
    wait "$tarvo" || status=$?
    end=$(date +%s%N)
    printf 'Código de saída: %d; tempo decorrido: %d,%03d s\n' "$status" $(((end - start) / 1000000000)) \
        $((((end - start) / 1000000) % 1000))
    refresh_summary
    return $status
}
show_logs() {
    echo "Log da execução (Log Tarvo.txt):"
    if [ -f "$WORK/Log Tarvo.txt" ]; then sed 's/\r$//; s/^/    /' "$WORK/Log Tarvo.txt"; fi
    if [ -s "$WORK/Excecoes Tarvo.txt" ]; then
        echo "Exceções (Excecoes Tarvo.txt):"
        sed 's/\r$//; s/^/    /' "$WORK/Excecoes Tarvo.txt"
    fi
}

FIRST=0
sync_run "Primeira execução" || FIRST=$?
"$BUILD_DIR/tests/tarvo_demo" report "$WORK" "$WORK/erp.db" "$SUMMARY"
WRITES_AFTER_FIRST=$(summary_number writes)
show_logs
[ "$FIRST" -eq 0 ] || { echo "A primeira execução falhou (código $FIRST)" >&2; exit 1; }
"$BUILD_DIR/tests/tarvo_demo" report "$WORK" "$WORK/erp.db" "$SUMMARY" --require >/dev/null

: >"$WORK/Log Tarvo.txt"
SECOND=0
sync_run "Segunda execução (nada mudou no ERP)" || SECOND=$?
"$BUILD_DIR/tests/tarvo_demo" report "$WORK" "$WORK/erp.db" "$SUMMARY"
WRITES_AFTER_SECOND=$(summary_number writes)
show_logs
echo "Requisições de escrita na segunda execução: $((WRITES_AFTER_SECOND - WRITES_AFTER_FIRST))"
[ "$SECOND" -eq 0 ] || { echo "A segunda execução falhou (código $SECOND)" >&2; exit 1; }

if [ "$WINDOW" -eq 1 ]; then
    step "Janela do Tarvo na bandeja (feche pelo menu \"Fechar o Sistema\")"
    # A development machine: the demo creates no scheduled task.
    (cd "$WORK" && QOVA_AMBIENTE=DESENVOLVIMENTO ./Tarvo) || true
fi
step "Fim"
