# The service and nothing else: the two static programs and the translation
# table, staged into build-image/rootfs by `make image`, which builds this
# file with build-image/ as its context. Nothing is pulled.
FROM scratch
COPY rootfs/ /
# The server reads java/gliffy/importer/gliffyTranslation.properties relative
# to its working directory.
WORKDIR /srv/wendlow
USER 65532:65532
EXPOSE 8080
ENTRYPOINT ["/usr/local/bin/wendlow-server"]
