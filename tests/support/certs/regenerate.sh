#!/usr/bin/env bash
# Regenerates the TEST-ONLY certificates of the scripted SOAP server. Nothing here may ever be
# trusted outside the test suite: the authority's key is thrown away after signing.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
days=36500

ec_key() { openssl ecparam -name prime256v1 -genkey -noout -out "$1"; openssl pkcs8 -topk8 -nocrypt -in "$1" -out "$1.p8"; mv "$1.p8" "$1"; }

# The test authority (its certificate is what a test trusts through the extra CA file setting).
ec_key "$work/ca.key"
openssl req -x509 -new -key "$work/ca.key" -sha256 -days "$days" -subj "/O=Quenda tests/CN=Quenda TEST-ONLY CA (never trust outside tests)" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" -out test-ca.pem

server_cert() { # name, subjectAltName, signing key, signing certificate
    ec_key "$1.key"
    openssl req -new -key "$1.key" -subj "/O=Quenda tests/CN=TEST-ONLY $1" -out "$work/$1.csr"
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' "$2" > "$work/$1.ext"
    openssl x509 -req -in "$work/$1.csr" -CA "$4" -CAkey "$3" -CAcreateserial -sha256 -days "$days" -extfile "$work/$1.ext" -out "$1.pem"
}

server_cert server "DNS:localhost,IP:127.0.0.1,IP:::1" "$work/ca.key" test-ca.pem
server_cert wrong-host "DNS:wrong-host.invalid" "$work/ca.key" test-ca.pem

# A server certificate from the test authority whose validity ended long ago.
ec_key expired.key
openssl req -new -key expired.key -subj "/O=Quenda tests/CN=TEST-ONLY expired" -out "$work/expired.csr"
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' \
    "DNS:localhost,IP:127.0.0.1,IP:::1" > "$work/expired.ext"
mkdir "$work/ca-db"
: > "$work/ca-db/index.txt"
echo 01 > "$work/ca-db/serial"
printf '[ca]\ndefault_ca = test\n[test]\ndatabase = %s\nserial = %s\nnew_certs_dir = %s\ndefault_md = sha256\npolicy = any\n[any]\nO = optional\nCN = supplied\n' \
    "$work/ca-db/index.txt" "$work/ca-db/serial" "$work/ca-db" > "$work/ca.cnf"
openssl ca -batch -notext -config "$work/ca.cnf" -cert test-ca.pem -keyfile "$work/ca.key" -in "$work/expired.csr" \
    -startdate 20200101000000Z -enddate 20210101000000Z -extfile "$work/expired.ext" -out expired.pem

# A server certificate from an authority nobody trusts.
ec_key "$work/other-ca.key"
openssl req -x509 -new -key "$work/other-ca.key" -sha256 -days "$days" -subj "/O=Quenda tests/CN=Untrusted TEST-ONLY CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" -out "$work/other-ca.pem"
server_cert untrusted "DNS:localhost,IP:127.0.0.1,IP:::1" "$work/other-ca.key" "$work/other-ca.pem"
rm -f ./*.srl
