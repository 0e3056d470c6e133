break remapReady
continue
watch -location *remapped
continue
continue
